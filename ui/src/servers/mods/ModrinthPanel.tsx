// Modrinth: search as you type, then install a mod's jar on the server over SFTP.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatNumber } from '../../shell/i18n/time';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { showToast } from '../../shell/toasts';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import { fetchJson, hitsFromSearch, LOADERS, pickJar, SEARCH_DEBOUNCE_MS, searchUrl, sftpInstallBlock, sizeText, targetFolder, versionsUrl, type ModHit } from './modrinth';
import { useDebounced } from './useDebounced';

export function ModrinthPanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [loader, setLoader] = useState<string>('fabric');
  const [version, setVersion] = useState('');
  const [hits, setHits] = useState<ModHit[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const search = useDebounced(`${query}\u0000${loader}\u0000${version}`, SEARCH_DEBOUNCE_MS);

  useEffect(() => {
    const [q, l, v] = search.split('\u0000');
    const ctl = new AbortController();
    setLoading(true);
    fetchJson(searchUrl(q, l, v), ctl.signal).then(
      (r) => {
        setHits(hitsFromSearch(r));
        setError(null);
        setLoading(false);
      },
      (e) => {
        if (ctl.signal.aborted) return;
        setError(t('srvMods.modrinth.searchFailed', 'Recherche Modrinth impossible : {{error}}', { error: errorText(e) }));
        setLoading(false);
      },
    );
    return () => ctl.abort();
  }, [search]);

  const block = sftpInstallBlock(ctx.party.partyType === 'dedicated' ? ctx.sftpConfig : null);

  const install = async (hit: ModHit) => {
    if (block) {
      showToast({ title: t('srvMods.installBlocked', 'Install impossible'), description: block, variant: 'warning' });
      return;
    }
    setBusy(hit.projectId);
    try {
      const picked = pickJar(await fetchJson(versionsUrl(hit.projectId, loader, version)));
      if (!picked.ok) {
        showToast({ title: picked.error, description: hit.title, variant: 'warning' });
        return;
      }
      const folder = targetFolder(loader);
      const ok = await askConfirmation(t('srvMods.modrinth.installAsk', 'Installer {{file}} ({{size}}) dans {{folder}} sur le serveur ?', { file: picked.file.filename, size: sizeText(picked.file.size), folder }), { title: hit.title, okLabel: t('srvMods.modrinth.install', 'Installer') });
      if (!ok) return;
      const r = await serverToolsApi.installModrinth(ctx.party.id, picked.file.url, picked.file.filename, loader);
      showToast({ title: t('srvMods.modrinth.installed', '{{title}} installé', { title: hit.title }), description: `${r.installedPath} · ${sizeText(r.sizeBytes)}`, variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvMods.installFailed', 'Install échouée'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="qzn-srv-panel" data-testid="modrinth-panel">
      <h5>{t('srvMods.tabs.modrinth', 'Modrinth')}</h5>
      <div className="qzn-srv-row">
        <input className="qzn-mods-input" type="search" placeholder={t('srvMods.modrinth.searchPlaceholder', 'Rechercher un mod ou un plugin…')} value={query} onChange={(e) => setQuery(e.target.value)} data-testid="modrinth-query" />
        <select value={loader} onChange={(e) => setLoader(e.target.value)} aria-label={t('srvMods.loader', 'Loader')} data-testid="modrinth-loader">
          {LOADERS.map((l) => <option key={l} value={l}>{l}</option>)}
        </select>
        <input className="qzn-mods-version" placeholder={t('srvMods.modrinth.versionPlaceholder', 'Version (ex : 1.21.1)')} value={version} onChange={(e) => setVersion(e.target.value)} aria-label={t('srvMods.versionLabel', 'Version Minecraft')} />
      </div>
      {block && <p className="qzn-srv-muted" data-testid="modrinth-block">{block}</p>}
      {error && <p className="qzn-fs-error" data-testid="modrinth-error">{error}</p>}
      {loading && hits.length === 0 && <p className="qzn-srv-muted">{t('srvMods.modrinth.searching', 'Recherche…')}</p>}
      <ul className="qzn-mods-list">
        {hits.map((h) => (
          <li key={h.projectId} data-testid="modrinth-hit">
            {h.iconUrl && <img src={h.iconUrl} alt="" width={32} height={32} />}
            <div>
              <b>{h.title}</b> <small className="qzn-srv-muted">{t('srvMods.modrinth.downloads', '{{downloads}} téléchargements', { downloads: formatNumber(h.downloads) })}</small>
              <p className="qzn-srv-muted">{h.description}</p>
            </div>
            <button type="button" className="qzn-srv-link" disabled={busy !== null} onClick={() => void install(h)}>{busy === h.projectId ? t('srvMods.modrinth.installing', 'Installation…') : t('srvMods.modrinth.install', 'Installer')}</button>
          </li>
        ))}
      </ul>
    </section>
  );
}
