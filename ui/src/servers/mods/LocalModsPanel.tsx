// The mods installed on this machine: enable/disable, delete, jar details and
// the config editor of the local config/ folder (admins and the owner only).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { showToast } from '../../shell/toasts';
import type { ServerCtx } from '../tools/types';
import { modsApi, type ConfigEntry, type JarMetadata, type LocalMod } from './api';
import { sizeText } from './modrinth';

export function LocalModsPanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [mods, setMods] = useState<LocalMod[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [details, setDetails] = useState<{ fileName: string; meta: JarMetadata } | null>(null);
  const [configDir, setConfigDir] = useState<string | null>(null);

  const load = useCallback(() => {
    modsApi.listLocal().then(
      (m) => (setMods(m), setError(null)),
      (e) => setError(errorText(e)),
    );
  }, []);
  useEffect(load, [load]);

  const guard = () => {
    if (ctx.isAdmin) return true;
    showToast({ title: t('srvMods.local.adminOnly', 'Réservé admin/owner'), variant: 'warning' });
    return false;
  };
  const act = async (fn: () => Promise<unknown>, failTitle: string) => {
    try {
      await fn();
      load();
    } catch (e) {
      showToast({ title: failTitle, description: errorText(e), variant: 'danger' });
    }
  };
  const toggle = (m: LocalMod) => guard() && void act(() => modsApi.toggleLocal(m.fileName), t('srvMods.local.toggleFailed', 'Bascule impossible'));
  const remove = async (m: LocalMod) => {
    if (!guard()) return;
    if (!(await askConfirmation(t('srvMods.local.removeAsk', 'Supprimer {{file}} ?', { file: m.fileName }), { title: t('srvMods.local.removeTitle', 'Supprimer le mod'), okLabel: t('srvMods.local.remove', 'Supprimer'), kind: 'warning' }))) return;
    await act(() => modsApi.deleteLocal(m.fileName), t('srvMods.local.removeFailed', 'Suppression impossible'));
  };
  const showDetails = async (m: LocalMod) => {
    try {
      setDetails({ fileName: m.fileName, meta: await modsApi.jarMetadata(m.fileName) });
    } catch (e) {
      showToast({ title: t('srvMods.local.jarFailed', 'Lecture du jar impossible'), description: errorText(e), variant: 'danger' });
    }
  };
  const openConfig = (slug: string | null) => guard() && setConfigDir(slug ?? '');

  return (
    <section className="qzn-srv-panel" data-testid="local-mods-panel">
      <header className="qzn-srv-row">
        <h5>{t('srvMods.local.title', 'Mods installés sur ce PC')}</h5>
        <button type="button" className="qzn-srv-link" onClick={load}>{t('srvMods.local.refresh', 'Rafraîchir')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => openConfig(null)}>{t('srvMods.local.configs', 'Configs')}</button>
      </header>
      {error && <p className="qzn-fs-error" data-testid="local-mods-error">{error}</p>}
      {mods && mods.length === 0 && <p className="qzn-srv-muted">{t('srvMods.local.empty', 'Aucun mod installé.')}</p>}
      <ul className="qzn-mods-list">
        {(mods ?? []).map((m) => (
          <li key={m.fileName} className={m.disabled ? 'qzn-mods-off' : ''}>
            <span>{m.fileName} <small className="qzn-srv-muted">{sizeText(m.sizeBytes)}</small></span>
            <button type="button" className="qzn-srv-link" onClick={() => toggle(m)}>{m.disabled ? t('srvMods.local.enable', 'Activer') : t('srvMods.local.disable', 'Désactiver')}</button>
            <button type="button" className="qzn-srv-link" onClick={() => void showDetails(m)}>{t('srvMods.local.details', 'Détails')}</button>
            <button type="button" className="qzn-srv-link" onClick={() => void remove(m)}>{t('srvMods.local.remove', 'Supprimer')}</button>
          </li>
        ))}
      </ul>
      {details && (
        <div className="qzn-mods-plan" data-testid="jar-details">
          <b>{details.fileName}</b>
          {details.meta.loader ? (
            <dl>
              <dt>{t('srvMods.loader', 'Loader')}</dt><dd>{details.meta.loader}</dd>
              <dt>{t('srvMods.local.meta.name', 'Nom')}</dt><dd>{details.meta.displayName}</dd>
              <dt>{t('srvMods.local.meta.id', 'Id')}</dt><dd>{details.meta.modId}</dd>
              <dt>{t('srvMods.local.meta.version', 'Version')}</dt><dd>{details.meta.version}</dd>
              <dt>{t('srvMods.local.meta.authors', 'Auteurs')}</dt><dd>{details.meta.authors.join(', ')}</dd>
              <dt>{t('srvMods.local.meta.description', 'Description')}</dt><dd>{details.meta.description}</dd>
              <dt>{t('srvMods.local.meta.dependencies', 'Dépendances')}</dt><dd>{details.meta.dependencies.join(', ')}</dd>
              <dt>{t('srvMods.local.meta.website', 'Site')}</dt><dd>{details.meta.website}</dd>
            </dl>
          ) : (
            <p className="qzn-srv-muted">{t('srvMods.local.noManifest', 'Aucun manifeste connu trouvé dans le jar (fabric.mod.json / quilt.mod.json / META-INF/mods.toml / mcmod.info).')}</p>
          )}
          <div className="qzn-srv-row">
            {details.meta.modId && <button type="button" className="qzn-srv-link" onClick={() => openConfig(details.meta.modId)}>{t('srvMods.local.modConfig', 'Config du mod')}</button>}
            <button type="button" className="qzn-srv-link" onClick={() => setDetails(null)}>{t('srvMods.local.close', 'Fermer')}</button>
          </div>
        </div>
      )}
      {configDir !== null && <ConfigEditor start={configDir} onClose={() => setConfigDir(null)} />}
    </section>
  );
}

/** The local config/ folder: opens at the mod's own folder when there is one. */
function ConfigEditor({ start, onClose }: { start: string; onClose: () => void }) {
  const { t } = useTranslation();
  const [dir, setDir] = useState<string | null>(null);
  const [entries, setEntries] = useState<ConfigEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [file, setFile] = useState<{ relPath: string; content: string } | null>(null);

  useEffect(() => {
    let live = true;
    const open = async () => {
      if (start) {
        try {
          const inMod = await modsApi.configList(start);
          if (live) {
            setDir(start);
            setEntries(inMod);
          }
          return;
        } catch {
          /* no folder of the mod's own: the config root */
        }
      }
      const root = await modsApi.configList(null);
      if (live) {
        setDir('');
        setEntries(root);
      }
    };
    open().catch((e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [start]);

  const enter = async (e: ConfigEntry) => {
    try {
      if (e.isDir) {
        setEntries(await modsApi.configList(e.relPath));
        setDir(e.relPath);
      } else setFile({ relPath: e.relPath, content: await modsApi.configRead(e.relPath) });
    } catch (err) {
      setError(errorText(err));
    }
  };
  const save = async () => {
    if (!file) return;
    try {
      await modsApi.configWrite(file.relPath, file.content);
      showToast({ title: t('srvMods.local.configSaved', 'Config enregistrée'), description: t('srvMods.local.configSavedDetail', '{{path}} (sauvegarde .bak conservée)', { path: file.relPath }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvMods.local.saveFailed', 'Enregistrement impossible'), description: errorText(e), variant: 'danger' });
    }
  };

  return (
    <div className="qzn-mods-plan" data-testid="mods-config-editor">
      <header className="qzn-srv-row">
        <b>config/{dir ?? ''}</b>
        <button type="button" className="qzn-srv-link" onClick={onClose}>{t('srvMods.local.close', 'Fermer')}</button>
      </header>
      {error && <p className="qzn-fs-error">{error}</p>}
      {file ? (
        <>
          <textarea className="qzn-mods-editor" value={file.content} onChange={(e) => setFile({ ...file, content: e.target.value })} aria-label={file.relPath} />
          <div className="qzn-srv-row">
            <button type="button" className="qzn-srv-link" onClick={() => void save()}>{t('srvMods.local.save', 'Enregistrer')}</button>
            <button type="button" className="qzn-srv-link" onClick={() => setFile(null)}>{t('srvMods.local.back', 'Retour')}</button>
          </div>
        </>
      ) : (
        <ul className="qzn-mods-list">
          {entries.map((e) => (
            <li key={e.relPath}>
              <button type="button" className="qzn-srv-link" onClick={() => void enter(e)}>{e.isDir ? '📁 ' : ''}{e.relPath}</button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
