// The file browser of the server tools and its editor: folders under the
// base path, a highlighted view of the open file, and a plain editor whose
// save asks before overwriting. In configuration mode the list is the
// pinned and usual configuration files instead of a folder.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { FileAccess, FileReadResult, SftpEntry } from '../tools/types';
import { highlight, languageOf } from './highlight';
import { addPinned, baseName, breadcrumbs, formatSize, normaliseLf, parentPath, separatorOf, utf8Length } from './logic';
import './files.css';

export interface BrowserProps {
  access: FileAccess;
  partyId: number;
  /** "user@host:port" of the SFTP account; null for this machine. */
  account: string | null;
  /** Configuration mode: these files instead of a folder, the first opened at once. */
  files?: readonly string[];
  /** Shows "Ajouter à Configuration" for the open file. */
  canPin?: boolean;
}

interface OpenFile { read: FileReadResult; original: string }

export function FileBrowser({ access, partyId, account, files, canPin = false }: BrowserProps) {
  const { t } = useTranslation();
  const base = access.basePath;
  const sep = separatorOf(base);
  const [cwd, setCwd] = useState(base);
  const [entries, setEntries] = useState<SftpEntry[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [listing, setListing] = useState(false);
  const [open, setOpen] = useState<OpenFile | null>(null);
  const [text, setText] = useState('');
  const [openError, setOpenError] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const opening = useRef(0);

  const list = useCallback(
    async (path: string) => {
      setListing(true);
      setListError(null);
      try {
        setEntries(await access.list(path));
        setCwd(path);
      } catch (e) {
        setEntries([]);
        setCwd(path);
        setListError(errorText(e));
      } finally {
        setListing(false);
      }
    },
    [access],
  );

  const openFile = useCallback(
    async (path: string) => {
      const ticket = ++opening.current;
      setOpenError(null);
      try {
        const read = await access.read(path);
        if (ticket !== opening.current) return;
        const content = normaliseLf(read.content);
        setOpen({ read: { ...read, content }, original: content });
        setText(content);
        setEditing(false);
      } catch (e) {
        if (ticket === opening.current) setOpenError(errorText(e));
      }
    },
    [access],
  );

  const configMode = files !== undefined;
  const firstFile = files?.[0] ?? null;
  useEffect(() => {
    if (configMode) {
      setOpen(null);
      if (firstFile) void openFile(firstFile);
    } else {
      setOpen(null);
      void list(base);
    }
  }, [access, base, configMode, firstFile, list, openFile]);

  const changed = open !== null && text !== open.original;
  const locked = open !== null && (open.read.isBinary || open.read.truncated);

  const save = async () => {
    if (!open || saving) return;
    if (locked) {
      showToast({ variant: 'warning', title: t('srvBrowser.cannotEdit', 'Édition impossible'), description: t('srvBrowser.lockedHint', 'Fichier binaire ou tronqué — sauvegarde refusée pour éviter de le corrompre.'), userError: true });
      return;
    }
    const path = open.read.path;
    if (!(await askConfirmation(t('srvBrowser.overwriteAsk', "Écraser {{path}} sur le serveur distant ? L'ancien contenu sera perdu.", { path }), { okLabel: t('srvBrowser.overwrite', 'Écraser'), kind: 'warning' }))) return;
    setSaving(true);
    const content = text;
    try {
      await access.write(path, content);
      setOpen({ read: { ...open.read, content, sizeBytes: utf8Length(content) }, original: content });
      showToast({ variant: 'success', title: t('srvBrowser.saved', 'Fichier sauvegardé'), description: t('srvBrowser.savedText', '{{path}} · {{n}} octets', { path, n: utf8Length(content) }) });
      // The listing shows the new size.
      if (!configMode) void list(cwd);
    } catch (e) {
      showToast({ variant: 'warning', title: t('srvBrowser.saveRefused', 'Sauvegarde refusée'), description: errorText(e), userError: true });
    } finally {
      setSaving(false);
    }
  };

  const pin = () => {
    if (!open) return;
    addPinned(partyId, open.read.path);
    showToast({ variant: 'success', title: t('srvBrowser.pinned', 'Ajouté à Configuration') });
  };

  const crumbs = useMemo(() => breadcrumbs(cwd, base, sep), [cwd, base, sep]);
  const html = useMemo(() => (open ? highlight(text, languageOf(open.read.path)) : ''), [open, text]);

  return (
    <div className="qzn-fs-browser" data-testid={configMode ? 'config-browser' : 'file-browser'}>
      <div className="qzn-fs-side">
        {configMode ? (
          <ul className="qzn-fs-list" data-testid="config-files">
            {files.map((path) => (
              <li key={path}>
                <button type="button" data-path={path} aria-current={open?.read.path === path} onClick={() => void openFile(path)}>
                  📄 {baseName(path)}
                  <small className="qzn-srv-muted">{path}</small>
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <>
            <nav className="qzn-fs-crumbs" aria-label={t('srvBrowser.path', 'Chemin')}>
              {crumbs.map((c, i) => (
                <span key={c.path}>
                  {i > 0 && <span className="qzn-srv-muted"> {sep} </span>}
                  <button type="button" onClick={() => void list(c.path)}>{c.label}</button>
                </span>
              ))}
            </nav>
            <div className="qzn-srv-row">
              <Button size="sm" variant="ghost" data-testid="fs-parent" disabled={cwd === parentPath(cwd, base, sep)} onClick={() => void list(parentPath(cwd, base, sep))}>
                {t('srvBrowser.parent', 'Dossier parent')}
              </Button>
              <Button size="sm" variant="ghost" data-testid="fs-refresh" loading={listing} onClick={() => void list(cwd)}>
                {t('srvBrowser.refresh', 'Rafraîchir')}
              </Button>
            </div>
            {listError && <p className="qzn-fs-error" data-testid="fs-list-error">{listError}</p>}
            <ul className="qzn-fs-list" data-testid="fs-entries">
              {entries.map((e) => (
                <li key={e.path}>
                  <button type="button" data-name={e.name} data-dir={e.isDir} onClick={() => void (e.isDir ? list(e.path) : openFile(e.path))}>
                    {e.isDir ? '📁' : '📄'} {e.name}
                    {!e.isDir && <small className="qzn-srv-muted">{formatSize(e.sizeBytes)}</small>}
                  </button>
                </li>
              ))}
            </ul>
            {!listing && !listError && entries.length === 0 && <p className="qzn-srv-muted">{t('srvBrowser.emptyFolder', 'Dossier vide.')}</p>}
          </>
        )}
      </div>
      <div className="qzn-fs-editor" data-testid="fs-editor">
        {openError && <p className="qzn-fs-error" data-testid="fs-open-error">{openError}</p>}
        {open && (
          <>
            <header className="qzn-fs-file-head">
              <code data-testid="fs-open-path">{open.read.path}</code>
              <small className="qzn-srv-muted">{formatSize(open.read.sizeBytes)}</small>
              {open.read.truncated && <span className="qzn-fs-mark">{t('srvBrowser.truncated', 'Tronqué')}</span>}
              {open.read.isBinary && <span className="qzn-fs-mark">{t('srvBrowser.binary', 'Binaire')}</span>}
              {changed && <span className="qzn-fs-mark qzn-fs-changed" data-testid="fs-changed">{t('srvBrowser.changed', 'Modifié')}</span>}
              <span className="qzn-fs-actions">
                {!locked && (
                  <Button size="sm" variant="ghost" data-testid="fs-mode" onClick={() => setEditing((v) => !v)}>
                    {editing ? t('srvBrowser.view', 'Voir') : t('srvBrowser.edit', 'Éditer')}
                  </Button>
                )}
                <Button size="sm" data-testid="fs-save" disabled={!changed || locked || saving} loading={saving} onClick={() => void save()}>
                  {t('srvBrowser.save', 'Sauvegarder')}
                </Button>
                {canPin && (
                  <Button size="sm" variant="ghost" data-testid="fs-pin" onClick={pin}>
                    {t('srvBrowser.pin', 'Ajouter à Configuration')}
                  </Button>
                )}
              </span>
            </header>
            {locked && <p className="qzn-srv-muted">{t('srvBrowser.locked', 'Édition impossible — Fichier binaire ou tronqué — sauvegarde refusée pour éviter de le corrompre.')}</p>}
            {editing && !locked ? (
              <textarea className="qzn-fs-text" data-testid="fs-textarea" value={text} spellCheck={false} wrap="off" onChange={(e) => setText(e.target.value)} />
            ) : (
              // Every piece of the file is escaped by the highlighter before it is marked up.
              <pre className="qzn-fs-text qzn-fs-view" data-testid="fs-view" dangerouslySetInnerHTML={{ __html: html }} />
            )}
          </>
        )}
        <footer className="qzn-fs-foot qzn-srv-muted" data-testid="fs-footer">
          {t('srvBrowser.footer', 'Party #{{id}} · {{account}}', { id: partyId, account: account ?? t('srvBrowser.local', 'Local') })}
          {changed && <b> · {t('srvBrowser.unsaved', 'Modifications non sauvegardées')}</b>}
        </footer>
      </div>
    </div>
  );
}
