// CurseForge: the API key (kept by the back end), search, dependency
// resolution of the picked mods, and their install on this machine or on the
// server.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { showToast } from '../../shell/toasts';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import { modsApi } from './api';
import { modsConfig } from './config';
import { CF_LOADERS, planInstall, withoutUrlText, type CfMod, type CfPlan } from './curseforge';
import { SEARCH_DEBOUNCE_MS, sftpInstallBlock, targetFolder } from './modrinth';
import { useDebounced } from './useDebounced';

export function CurseForgePanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [hasKey, setHasKey] = useState<boolean | null>(null);
  const [keyError, setKeyError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    modsApi.cfKeyStatus().then(
      (v) => live && (setHasKey(v), setKeyError(null)),
      (e) => live && setKeyError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [round]);

  return (
    <section className="qzn-srv-panel" data-testid="curseforge-panel">
      <h5>{t('srvMods.tabs.curseforge', 'CurseForge')}</h5>
      {keyError && <p className="qzn-fs-error" data-testid="curseforge-error">{keyError}</p>}
      {!keyError && hasKey === false && <KeyForm onSaved={() => setRound((n) => n + 1)} />}
      {!keyError && hasKey && <CurseForgeSearch ctx={ctx} />}
    </section>
  );
}

function KeyForm({ onSaved }: { onSaved: () => void }) {
  const { t } = useTranslation();
  const [key, setKey] = useState('');
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (!key.trim()) return;
    setBusy(true);
    try {
      await modsApi.cfKeySet(key.trim());
      setKey('');
      onSaved();
    } catch (e) {
      showToast({ title: t('srvMods.curseforge.keyFailed', 'Clé non enregistrée'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div data-testid="curseforge-key">
      <p><b>{t('srvMods.curseforge.keyRequired', 'Clé API CurseForge requise')}</b></p>
      <div className="qzn-srv-row">
        <input className="qzn-mods-input" type="password" autoComplete="off" placeholder={t('srvMods.curseforge.keyPlaceholder', 'Clé API')} value={key} onChange={(e) => setKey(e.target.value)} />
        <button type="button" className="qzn-srv-link" disabled={busy || !key.trim()} onClick={() => void save()}>{t('srvMods.curseforge.save', 'Enregistrer')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => void framework.openUrl(modsConfig().curseforgeConsole).catch(() => undefined)}>{t('srvMods.curseforge.makeKey', 'Générer une clé')}</button>
      </div>
    </div>
  );
}

function CurseForgeSearch({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [loader, setLoader] = useState<string>('fabric');
  const [version, setVersion] = useState('');
  const [mods, setMods] = useState<CfMod[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [picked, setPicked] = useState<Map<number, CfMod>>(new Map());
  const [plan, setPlan] = useState<CfPlan | null>(null);
  const [busy, setBusy] = useState(false);
  const search = useDebounced(`${query}\u0000${loader}\u0000${version}`, SEARCH_DEBOUNCE_MS);

  useEffect(() => {
    const [q, l, v] = search.split('\u0000');
    let live = true;
    modsApi.cfSearch(q, v || null, l || null).then(
      (r) => live && (setMods(r), setError(null)),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [search]);

  const toggle = (m: CfMod) => {
    setPlan(null);
    setPicked((p) => {
      const next = new Map(p);
      if (next.has(m.id)) next.delete(m.id);
      else next.set(m.id, m);
      return next;
    });
  };

  const resolve = async () => {
    if (!version.trim()) {
      showToast({ title: t('srvMods.curseforge.versionRequired', 'Version Minecraft requise'), variant: 'warning' });
      return;
    }
    setBusy(true);
    try {
      const lists = await Promise.all([...picked.keys()].map((id) => modsApi.cfDependencies(id, version.trim(), loader)));
      setPlan(planInstall(lists));
    } catch (e) {
      showToast({ title: t('srvMods.curseforge.resolveFailed', 'Résolution échouée'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };

  const installLocal = async (p: CfPlan) => {
    setBusy(true);
    try {
      const requests = p.items.filter((i) => i.file.downloadUrl).map((i) => ({ modId: i.file.modId, fileId: i.file.id, fileName: i.file.fileName, downloadUrl: i.file.downloadUrl!, modName: i.modName }));
      const r = await modsApi.installToLocal(requests);
      showToast({ title: t('srvMods.curseforge.installedLocal', '{{installed}} mod(s) installé(s), {{skipped}} ignoré(s)', { installed: r.installed, skipped: r.skipped }), description: [r.modsDir, p.withoutUrl ? withoutUrlText(p.withoutUrl) : ''].filter(Boolean).join(' · '), variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvMods.installFailed', 'Install échouée'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };

  const installServer = async (p: CfPlan) => {
    const block = sftpInstallBlock(ctx.party.partyType === 'dedicated' ? ctx.sftpConfig : null);
    if (block) {
      showToast({ title: t('srvMods.installBlocked', 'Install impossible'), description: block, variant: 'warning' });
      return;
    }
    setBusy(true);
    let done = 0;
    try {
      for (const i of p.items) {
        if (!i.file.downloadUrl) continue;
        await serverToolsApi.installModrinth(ctx.party.id, i.file.downloadUrl, i.file.fileName, loader);
        done += 1;
      }
      showToast({ title: t('srvMods.curseforge.installedServer', '{{done}} mod(s) installé(s) dans {{folder}}', { done, folder: targetFolder(loader) }), description: p.withoutUrl ? withoutUrlText(p.withoutUrl) : null, variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvMods.installFailed', 'Install échouée'), description: t('srvMods.curseforge.installedBefore', "{{done}} installé(s) avant l'erreur : {{error}}", { done, error: errorText(e) }), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-testid="curseforge-search">
      <div className="qzn-srv-row">
        <input className="qzn-mods-input" type="search" placeholder={t('srvMods.curseforge.searchPlaceholder', 'Rechercher sur CurseForge…')} value={query} onChange={(e) => setQuery(e.target.value)} />
        <select value={loader} onChange={(e) => setLoader(e.target.value)} aria-label={t('srvMods.loader', 'Loader')}>
          {CF_LOADERS.map((l) => <option key={l} value={l}>{l}</option>)}
        </select>
        <input className="qzn-mods-version" placeholder={t('srvMods.curseforge.versionPlaceholder', 'Version (ex : 1.20.1)')} value={version} onChange={(e) => setVersion(e.target.value)} aria-label={t('srvMods.versionLabel', 'Version Minecraft')} />
      </div>
      {error && <p className="qzn-fs-error">{error}</p>}
      <ul className="qzn-mods-list">
        {mods.map((m) => (
          <li key={m.id}>
            <label>
              <input type="checkbox" checked={picked.has(m.id)} onChange={() => toggle(m)} /> <b>{m.name}</b>
            </label>
            <p className="qzn-srv-muted">{m.summary}</p>
          </li>
        ))}
      </ul>
      <button type="button" className="qzn-srv-link" disabled={busy || picked.size === 0} onClick={() => void resolve()}>{t('srvMods.curseforge.resolve', 'Résoudre les dépendances ({{n}})', { n: picked.size })}</button>
      {plan && (
        <div className="qzn-mods-plan" data-testid="curseforge-plan">
          <p>
            {t('srvMods.curseforge.plan', '{{roots}} mod(s) choisi(s), {{deps}} dépendance(s) · cible {{folder}}', { roots: plan.roots, deps: plan.dependencies, folder: targetFolder(loader) })}
          </p>
          {plan.withoutUrl > 0 && <p className="qzn-fs-warn">{withoutUrlText(plan.withoutUrl)}</p>}
          <div className="qzn-srv-row">
            <button type="button" className="qzn-srv-link" disabled={busy} onClick={() => void installLocal(plan)}>{t('srvMods.curseforge.installLocal', 'Installer sur ce PC')}</button>
            <button type="button" className="qzn-srv-link" disabled={busy} onClick={() => void installServer(plan)}>{t('srvMods.curseforge.installServer', 'Installer sur le serveur')}</button>
          </div>
        </div>
      )}
    </div>
  );
}
