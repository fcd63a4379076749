// "Serveur installé via Qu3nzo", at the top of the RCON section for admins:
// the recorded install with its detection, run state and what its files say
// of its ports and console (which it configures by itself when it can), or
// the import of a server installed before.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { lifecycleScript, parseStatus, runLifecycle } from '../install/lifecycle';
import { gameKeyForSlug, PRESETS, presetsForGame } from '../install/presets';
import type { InstallTarget } from '../install/render';
import type { InstallState, Preset, RunState } from '../install/types';
import { ServerStatsBlock } from '../stats';
import { rconReady } from '../tools/common';
import type { ServerCtx } from '../tools/types';
import {
  diagnosticOf, importedState, infoFromInstall, infoFromProperties, pathVarOf, propertiesPaths,
  type Diagnostic, type ServerInfo,
} from './logic';
import { configureConsole } from './console';
import { useInstallState, type InstallStateHandle } from './record';
import './installed.css';

export const DETECT_TIMEOUT = 20;
export const STATUS_TIMEOUT = 15;
export const STATUS_EVERY_MS = 15000;

const RUN_LABEL: Record<RunState, string> = { unknown: 'inconnu', checking: 'vérification…', installing: 'installation en cours', running: 'en marche', stopped: 'arrêté' };

export function InstalledPanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const handle = useInstallState(ctx.party.id);
  const local = ctx.party.partyType === 'dedicated_local';
  // A server on this machine is the host's; nobody else can reach it.
  if (local && !ctx.isHost) return null;
  return (
    <section className="qzn-srv-panel qzn-installed" data-testid="installed-panel">
      <h5>{t('srvInstalled.title', 'Serveur installé via Qu3nzo')}</h5>
      {handle.state && handle.preset ? (
        <InstalledView key={`${handle.state.presetId}|${handle.state.installedAt}`} ctx={ctx} handle={handle} state={handle.state} preset={handle.preset} />
      ) : (
        <ImportForm ctx={ctx} handle={handle} />
      )}
    </section>
  );
}

/** Where an import's default values are taken from. */
function targetOf(ctx: ServerCtx): InstallTarget {
  if (ctx.party.partyType === 'dedicated_local') return { kind: 'local', serverRoot: ctx.access?.basePath ?? '', family: 'linux' };
  return { kind: 'remote', basePath: ctx.sftpConfig?.basePath ?? '/', family: 'linux' };
}

function ImportForm({ ctx, handle }: { ctx: ServerCtx; handle: InstallStateHandle }) {
  const { t } = useTranslation();
  const offered = useMemo(() => {
    const own = presetsForGame(gameKeyForSlug(ctx.party.gameSlug)).filter((p) => p.os === 'linux');
    return own.length ? own : PRESETS.filter((p) => p.os === 'linux');
  }, [ctx.party.gameSlug]);
  const [open, setOpen] = useState(false);
  const [presetId, setPresetId] = useState(offered[0]?.id ?? '');
  const [dataDir, setDataDir] = useState('');
  const [containerName, setContainerName] = useState('');
  const [installDir, setInstallDir] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const preset = offered.find((p) => p.id === presetId) ?? offered[0];

  const submit = async () => {
    if (!preset) return;
    const made = importedState(preset, { dataDir, containerName, installDir }, targetOf(ctx), Date.now());
    if ('error' in made) {
      showToast({ title: t('srvInstalled.importFailed', 'Import impossible'), description: made.error, variant: 'warning', userError: true });
      return;
    }
    setBusy(true);
    try {
      if (password.trim()) {
        const info = { ...infoFromInstall(preset, made), rconPassword: password.trim() };
        await configureConsole(ctx, preset, info);
      }
      handle.save(made);
      showToast({ title: t('srvInstalled.imported', 'Serveur importé'), description: t('srvInstalled.importedText', '{{preset}} — Qu3nzo peut maintenant le piloter.', { preset: preset.label }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('srvInstalled.importFailed', 'Import impossible'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };

  if (!open) {
    return (
      <div className="qzn-srv-row" data-testid="installed-none">
        <p className="qzn-srv-muted">{t('srvInstalled.none', 'Aucun serveur installé via Qu3nzo pour cette party.')}</p>
        <button type="button" className="qzn-srv-link" onClick={() => setOpen(true)}>{t('srvInstalled.importExisting', 'Importer un serveur existant')}</button>
      </div>
    );
  }
  const docker = preset?.method === 'docker';
  return (
    <form className="qzn-installed-form" data-testid="installed-import" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <label>
        {t('srvInstalled.preset', 'Preset')}
        <select value={preset?.id ?? ''} onChange={(e) => setPresetId(e.target.value)} data-testid="import-preset">
          {offered.map((p) => <option key={p.id} value={p.id}>{p.label}</option>)}
        </select>
      </label>
      {docker ? (
        <>
          <label>{t('srvInstalled.dataDir', 'Dossier de données')}<input value={dataDir} onChange={(e) => setDataDir(e.target.value)} placeholder={'/srv/minecraft-data'} data-testid="import-data-dir" /></label>
          <label>{t('srvInstalled.containerName', 'Nom du conteneur')}<input value={containerName} onChange={(e) => setContainerName(e.target.value)} placeholder={'qzn-minecraft'} data-testid="import-container" /></label>
        </>
      ) : (
        <label>{t('srvInstalled.installDir', "Dossier d'install")}<input value={installDir} onChange={(e) => setInstallDir(e.target.value)} placeholder={'/opt/minecraft'} data-testid="import-install-dir" /></label>
      )}
      <label>{t('srvInstalled.rconPasswordOptional', 'Mot de passe RCON (optionnel)')}<input type="password" autoComplete="off" value={password} onChange={(e) => setPassword(e.target.value)} data-testid="import-rcon-password" /></label>
      <div className="qzn-srv-row">
        <button type="submit" className="qzn-srv-link" disabled={busy || !preset}>{t('srvInstalled.import', 'Importer')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => setOpen(false)}>{t('srvInstalled.cancel', 'Annuler')}</button>
      </div>
    </form>
  );
}

type Detection = { kind: 'checking' } | { kind: 'present' } | { kind: 'absent'; diagnostic: Diagnostic } | { kind: 'error'; message: string };

function InstalledView({ ctx, handle, state, preset }: { ctx: ServerCtx; handle: InstallStateHandle; state: InstallState; preset: Preset }) {
  const { t } = useTranslation();
  const access = ctx.access;
  const [detection, setDetection] = useState<Detection>({ kind: 'checking' });
  const [round, setRound] = useState(0);
  const [run, setRun] = useState<RunState>('unknown');
  const [info, setInfo] = useState<ServerInfo>(() => infoFromInstall(preset, state));
  const configured = useRef(false);

  // Detection on open and on "Re-détecter".
  useEffect(() => {
    if (!access) return;
    let live = true;
    setDetection({ kind: 'checking' });
    const script = (() => {
      try {
        return lifecycleScript(preset, state, 'detect')?.script ?? '';
      } catch {
        return '';
      }
    })();
    runLifecycle(access, preset, state, 'detect', DETECT_TIMEOUT).then(
      (out) => live && setDetection(out.exitCode === 0 ? { kind: 'present' } : { kind: 'absent', diagnostic: diagnosticOf(script, out) }),
      (e) => live && setDetection({ kind: 'error', message: errorText(e) }),
    );
    return () => {
      live = false;
    };
  }, [access, preset, state, round]);

  // The run state on detection, then every 15 seconds while the server is there.
  const present = detection.kind === 'present';
  // One read at a time; one asked for while another runs (a detection done
  // meanwhile, after the user stopped or started the server) is read once
  // that one ends, and the older answer is not shown.
  const statusBusy = useRef(false);
  const statusAgain = useRef(false);
  const pollStatus = useCallback(async () => {
    if (!access || !present) return;
    if (statusBusy.current) {
      statusAgain.current = true;
      return;
    }
    statusBusy.current = true;
    setRun((r) => (r === 'unknown' ? 'checking' : r));
    try {
      for (;;) {
        statusAgain.current = false;
        let next: RunState;
        try {
          const out = await runLifecycle(access, preset, state, 'status', STATUS_TIMEOUT);
          next = out.exitCode === 0 || out.stdout.trim() ? parseStatus(out.stdout) : 'unknown';
        } catch {
          next = 'unknown';
        }
        if (statusAgain.current) continue;
        setRun(next);
        break;
      }
    } finally {
      statusBusy.current = false;
    }
  }, [access, present, preset, state]);
  useEffect(() => {
    void pollStatus();
  }, [pollStatus]);
  usePolling(pollStatus, STATUS_EVERY_MS, !!access && present);

  // What the server's files say, then the console configuration it implies.
  useEffect(() => {
    if (!present) return;
    let live = true;
    const fallback = infoFromInstall(preset, state);
    const read = async (): Promise<ServerInfo> => {
      if (preset.game !== 'minecraft' || !access) return fallback;
      for (const path of propertiesPaths(state)) {
        try {
          const f = await access.read(path);
          if (!f.isBinary && f.content.trim()) return infoFromProperties(f.content, fallback);
        } catch {
          /* the next place */
        }
      }
      return fallback;
    };
    void read().then(async (found) => {
      if (!live) return;
      setInfo(found);
      if (configured.current) return;
      configured.current = true;
      try {
        if (await configureConsole(ctx, preset, found)) showToast({ title: t('srvInstalled.consoleConfigured', 'Console RCON configurée'), description: t('srvInstalled.consoleConfiguredText', '{{preset}} · port {{port}}', { preset: preset.label, port: String(found.rconPort) }), variant: 'success' });
      } catch (e) {
        if (live) showToast({ title: t('srvInstalled.consoleFailed', 'Configuration RCON impossible'), description: errorText(e), variant: 'warning' });
      }
    });
    return () => {
      live = false;
    };
    // ctx changes on every render of the sections; the install is what matters.
  }, [present, preset, state, access, t]);

  const purge = async () => {
    if (!(await askConfirmation(t('srvInstalled.purgeConfirm', "Oublier ce serveur sur ce PC ? Rien n'est supprimé sur la machine."), { title: t('srvInstalled.purgeTitle', "Purger l'état local"), okLabel: t('srvInstalled.purgeOk', 'Purger') }))) return;
    handle.purge();
  };

  return (
    <div data-testid="installed-view" data-detection={detection.kind} data-run={run}>
      <dl className="qzn-installed-facts">
        <dt>{t('srvInstalled.preset', 'Preset')}</dt><dd data-testid="installed-preset">{preset.label}</dd>
        {state.vars.container_name && (<><dt>{t('srvInstalled.container', 'Conteneur')}</dt><dd>{state.vars.container_name}</dd></>)}
        {(state.vars.data_dir || state.vars.install_dir) && (<><dt>{t('srvInstalled.folder', 'Dossier')}</dt><dd>{state.vars.data_dir || state.vars.install_dir}</dd></>)}
        <dt>{t('srvInstalled.state', 'État')}</dt><dd data-testid="installed-run">{detection.kind === 'checking' ? t('srvInstalled.detecting', 'détection…') : present ? t(`srvInstalled.run${run.charAt(0).toUpperCase()}${run.slice(1)}`, RUN_LABEL[run]) : '—'}</dd>
        {info.updates && (<><dt>{t('srvInstalled.updates', 'Mises à jour')}</dt><dd>{info.updates}</dd></>)}
        <dt>{t('srvInstalled.gamePort', 'Port du jeu')}</dt><dd data-testid="installed-game-port">{info.gamePort ?? '—'}</dd>
        <dt>{t('srvInstalled.rconPort', 'Port RCON')}</dt><dd data-testid="installed-rcon-port">{info.rconPort ?? '—'}</dd>
        <dt>{t('srvInstalled.rconPassword', 'Mot de passe RCON')}</dt><dd>{info.rconPassword ? t('srvInstalled.known', 'connu') : t('srvInstalled.unknown', 'inconnu')}</dd>
      </dl>
      {present && preset.game === 'minecraft' && info.source === 'install' && (
        <p className="qzn-srv-muted" data-testid="installed-fallback-note">{t('srvInstalled.fallbackNote', "server.properties illisible : valeurs de l'install affichées.")}</p>
      )}
      {!access && <p className="qzn-fs-error">{ctx.party.partyType === 'dedicated' ? t('srvInstalled.needSsh', 'Connexion SSH requise pour piloter le serveur (onglet FTP).') : t('srvInstalled.localUnavailable', 'Dossier serveur local indisponible.')}</p>}
      {detection.kind === 'error' && <p className="qzn-fs-error">{detection.message}</p>}
      {detection.kind === 'absent' && <Inconsistent diagnostic={detection.diagnostic} preset={preset} state={state} handle={handle} redetect={() => setRound((n) => n + 1)} />}
      <div className="qzn-srv-row">
        {detection.kind !== 'absent' && <button type="button" className="qzn-srv-link" onClick={() => setRound((n) => n + 1)}>{t('srvInstalled.redetect', 'Re-détecter')}</button>}
        {detection.kind !== 'absent' && <button type="button" className="qzn-srv-link" onClick={() => void purge()}>{t('srvInstalled.purgeTitle', "Purger l'état local")}</button>}
      </div>
      {rconReady(ctx.rconConfig) && <ServerStatsBlock config={ctx.rconConfig} />}
    </div>
  );
}

function Inconsistent({ diagnostic, preset, state, handle, redetect }: { diagnostic: Diagnostic; preset: Preset; state: InstallState; handle: InstallStateHandle; redetect: () => void }) {
  const { t } = useTranslation();
  const key = pathVarOf(preset);
  const [path, setPath] = useState<string | null>(null);
  const apply = () => {
    const p = (path ?? '').trim();
    if (!p) return;
    if (/[`$;&|<>\n\r]/.test(p)) {
      showToast({ title: t('srvInstalled.badPath', 'Chemin invalide'), description: t('srvInstalled.badPathText', 'Le chemin contient un caractère interdit.'), variant: 'warning', userError: true });
      return;
    }
    handle.save({ ...state, vars: { ...state.vars, [key]: p } });
    setPath(null);
  };
  return (
    <div className="qzn-installed-bad" data-testid="installed-inconsistent">
      <p><b>{t('srvInstalled.inconsistent', 'État incohérent — détection serveur retournée « absent »')}</b></p>
      <details open>
        <summary>{t('srvInstalled.diagnostic', 'Diagnostic SSH')}</summary>
        <pre className="qzn-fs-text">{`$ ${diagnostic.command}\nexit ${diagnostic.exit}\n--- stdout\n${diagnostic.stdout}\n--- stderr\n${diagnostic.stderr}`}</pre>
      </details>
      <div className="qzn-srv-row">
        <button type="button" className="qzn-srv-link" onClick={redetect}>{t('srvInstalled.redetect', 'Re-détecter')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => setPath(state.vars[key] ?? '')}>{t('srvInstalled.importInstall', 'Importer un install existant')}</button>
        <button type="button" className="qzn-srv-link" onClick={() => handle.purge()}>{t('srvInstalled.purgeTitle', "Purger l'état local")}</button>
      </div>
      {path !== null && (
        <div className="qzn-srv-row">
          <label>
            {t('srvInstalled.realPath', 'Chemin réel ({{which}})', { which: key === 'data_dir' ? t('srvInstalled.realPathData', 'dossier de données') : t('srvInstalled.realPathInstall', "dossier d'install") })}
            <input value={path} onChange={(e) => setPath(e.target.value)} data-testid="installed-real-path" />
          </label>
          <button type="button" className="qzn-srv-link" onClick={apply}>{t('srvInstalled.save', 'Enregistrer')}</button>
        </div>
      )}
    </div>
  );
}

