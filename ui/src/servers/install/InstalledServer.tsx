// An installed server: detection on open, its status every 15 seconds, the
// start/stop/restart actions, the uninstall in phases, and its resources
// (every 15 seconds while nothing else runs), with the RAM and disk budget
// of a container installed on this PC.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { FileAccess } from '../tools/types';
import { removeInstallState } from './installState';
import { lastLines, parseStatus, runLifecycle, stateValues, type LifecycleOptions } from './lifecycle';
import { commandLine } from './render';
import { ContainerResources } from './ContainerResources';
import { oneDecimal } from './InstallForm';
import {
  containerResourcesScript,
  formatBytes,
  HOST_RESOURCES_SCRIPT,
  parseMemoryGb,
  parseResources,
  WINDOWS_RESOURCES_SCRIPT,
  type Resources,
} from './resources';
import type { InstallState, LifecycleAction, Preset, RunState } from './types';
import { useScreenShown } from '../../shell/screenShown';
import { formatDateTime } from '../../shell/i18n/time';

type Phase = 'stopping' | 'removing' | 'verifying' | 'done' | 'failed';
const PHASE_TEXT: Record<Phase, string> = {
  stopping: 'Arrêt du serveur…',
  removing: 'Suppression du conteneur ou de l\'install…',
  verifying: 'Vérification…',
  done: 'Désinstallé.',
  failed: 'Désinstallation échouée.',
};
const RUN_TEXT: Record<RunState, string> = { unknown: 'inconnu', checking: 'vérification…', installing: 'installation en cours', running: 'en marche', stopped: 'arrêté' };
const ACTION_NAME: Record<'start' | 'stop' | 'restart', string> = { start: 'Démarrage', stop: 'Arrêt', restart: 'Redémarrage' };
const POLL_MS = 15000;

export interface InstalledServerProps {
  access: FileAccess;
  partyId: number;
  preset: Preset;
  state: InstallState;
  opts: LifecycleOptions;
  /** A container installed on this PC: its RAM and disk budget can be set here. */
  localContainer: boolean;
  hostWindows: boolean;
  onStateChange: (s: InstallState | null) => void;
  /** What detection answered (null while unknown). */
  onDetected?: (installed: boolean | null) => void;
}

function Gauge({ label, percent, detail, testId }: { label: string; percent: number | null; detail: string; testId: string }) {
  const { t } = useTranslation();
  const p = percent === null ? 0 : Math.max(0, Math.min(100, percent));
  return (
    <div className="qzn-inst-gauge" data-testid={testId}>
      <span>{label}</span>
      <div className="qzn-inst-bar" role="progressbar" aria-label={label} aria-valuenow={Math.round(p)} aria-valuemin={0} aria-valuemax={100}>
        <i style={{ width: `${p}%` }} />
      </div>
      <small>{percent === null ? '—' : t('srvInstall.percent', '{{n}} %', { n: oneDecimal(percent) })} {detail}</small>
    </div>
  );
}

function ResourcesView({ r, memBudgetGb, diskBudgetGb }: { r: Resources; memBudgetGb: number | null; diskBudgetGb: number | null }) {
  const { t } = useTranslation();
  const container = r.scope === 'container';
  const memLimit = container && memBudgetGb ? memBudgetGb * 1024 ** 3 : r.memLimitBytes;
  const memPercent = r.memUsedBytes !== null && memLimit ? (r.memUsedBytes / memLimit) * 100 : r.memPercent;
  const diskTotal = container && diskBudgetGb ? diskBudgetGb * 1024 ** 3 : r.diskTotalBytes;
  const diskPercent = r.diskUsedBytes !== null && diskTotal ? (r.diskUsedBytes / diskTotal) * 100 : null;
  return (
    <div className="qzn-inst-gauges" data-testid="install-resources" data-scope={r.scope}>
      <Gauge label={t('srvInstall.cpu', 'CPU')} percent={r.cpuPercent} detail={r.cores ? t('srvInstall.coresDetail', '({{n}} cœurs)', { n: r.cores }) : ''} testId="gauge-cpu" />
      <Gauge label={t('srvInstall.ram', 'RAM')} percent={memPercent} detail={`${formatBytes(r.memUsedBytes)} / ${formatBytes(memLimit)}`} testId="gauge-ram" />
      <Gauge label={t('srvInstall.disk', 'Disque')} percent={diskPercent} detail={`${formatBytes(r.diskUsedBytes)} / ${formatBytes(diskTotal)}`} testId="gauge-disk" />
    </div>
  );
}

export function InstalledServer(props: InstalledServerProps) {
  const { t } = useTranslation();
  const { access, partyId, preset, state, opts, localContainer, hostWindows, onStateChange, onDetected } = props;
  const [installed, setInstalled] = useState<boolean | null>(null);
  const [run, setRun] = useState<RunState>('unknown');
  const [busy, setBusy] = useState<string | null>(null);
  const [phase, setPhase] = useState<Phase | null>(null);
  const [resources, setResources] = useState<Resources | null>(null);
  const busyRef = useRef(false);
  const values = stateValues(preset, state);
  const isContainer = preset.method === 'docker';

  const detect = useCallback(async () => {
    setRun('checking');
    try {
      const r = await runLifecycle(access, preset, state, 'detect', 20, opts);
      const yes = r.exitCode === 0;
      setInstalled(yes);
      onDetected?.(yes);
      return yes;
    } catch {
      setInstalled(null);
      onDetected?.(null);
      setRun('unknown');
      return null;
    }
    // `state` is read through its fields below; a new state object re-runs detection.
  }, [access, preset, state, opts, onDetected]);

  const readStatus = useCallback(async () => {
    try {
      const r = await runLifecycle(access, preset, state, 'status', 15, opts);
      setRun(parseStatus(r.stdout));
    } catch {
      /* a failed poll keeps the last state */
    }
  }, [access, preset, state, opts]);

  const readResources = useCallback(async () => {
    const script = isContainer && !opts.windowsDocker ? containerResourcesScript(values.container_name ?? '', values.data_dir ?? '') : hostWindows ? WINDOWS_RESOURCES_SCRIPT : HOST_RESOURCES_SCRIPT;
    try {
      const r = await access.exec(commandLine(script, hostWindows && !(isContainer && !opts.windowsDocker) ? 'powershell' : 'bash'), 15);
      setResources(parseResources(r.stdout));
    } catch {
      /* background figures fail silently */
    }
  }, [access, isContainer, opts.windowsDocker, values.container_name, values.data_dir, hostWindows]);

  // Detection on open, then the status and the figures every 15 seconds,
  // skipped while an action runs and while the screen or the window is hidden.
  const shown = useRef(true);
  shown.current = useScreenShown();
  useEffect(() => {
    let live = true;
    let ticking = false;
    const tick = async () => {
      if (ticking || busyRef.current || !live || !shown.current) return;
      if (typeof document !== 'undefined' && document.hidden) return;
      ticking = true;
      try {
        await readStatus();
        if (live && !busyRef.current) await readResources();
      } finally {
        ticking = false;
      }
    };
    void (async () => {
      const yes = await detect();
      if (live && yes) await tick();
    })();
    const timer = window.setInterval(() => void tick(), POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [detect, readStatus, readResources]);

  const begin = (what: string) => {
    if (busyRef.current) return false;
    busyRef.current = true;
    setBusy(what);
    return true;
  };
  const end = () => {
    busyRef.current = false;
    setBusy(null);
  };

  const act = async (action: 'start' | 'stop' | 'restart') => {
    if (!begin(action)) return;
    try {
      const r = await runLifecycle(access, preset, state, action, 90, opts);
      const ok = r.exitCode === 0;
      const name = t(`srvInstall.actions.${action}`, ACTION_NAME[action]);
      showToast({ title: ok ? t('srvInstall.actionOk', '{{action}} OK', { action: name }) : t('srvInstall.actionExit', '{{action}} : exit code {{code}}', { action: name, code: r.exitCode ?? '?' }), description: lastLines(r) || undefined, variant: ok ? 'success' : 'danger', userError: true });
    } catch (e) {
      showToast({ title: t('srvInstall.actionFailed', '{{action}} : échec', { action: t(`srvInstall.actions.${action}`, ACTION_NAME[action]) }), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      end();
      void readStatus();
    }
  };

  const uninstall = async () => {
    const ok = await askConfirmation(
      isContainer
        ? t('srvInstall.uninstallAskContainer', 'Désinstaller {{preset}} ? Le serveur est arrêté, le conteneur supprimé, puis toutes ses données effacées. Action irréversible.', { preset: preset.label })
        : t('srvInstall.uninstallAskDirect', "Désinstaller {{preset}} ? Le serveur est arrêté, l'install supprimé, puis toutes ses données effacées. Action irréversible.", { preset: preset.label }),
      { title: t('srvInstall.uninstallTitle', 'Désinstaller le serveur'), okLabel: t('srvInstall.uninstall', 'Désinstaller'), kind: 'warning' },
    );
    if (!ok || !begin('uninstall')) return;
    try {
      setPhase('stopping');
      try {
        await runLifecycle(access, preset, state, 'stop', 60, opts);
      } catch {
        /* a server already stopped or gone */
      }
      setPhase('removing');
      const removed = await runLifecycle(access, preset, state, 'uninstall', 120, opts);
      if (removed.exitCode !== 0) {
        setPhase('failed');
        showToast({ title: t('srvInstall.uninstallFailed', 'Désinstallation échouée'), description: `${t('srvInstall.exit', 'exit code {{code}}', { code: removed.exitCode ?? '?' })}\n${lastLines(removed)}`, variant: 'danger', userError: true });
        return;
      }
      setPhase('verifying');
      const still = await runLifecycle(access, preset, state, 'detect', 20, opts);
      if (still.exitCode === 0) {
        setPhase('failed');
        showToast({ title: t('srvInstall.uninstallPartial', 'Désinstallation incomplète'), description: t('srvInstall.stillAnswers', 'Le serveur répond encore.'), variant: 'danger', userError: true });
        return;
      }
      setPhase('done');
      removeInstallState(partyId);
      showToast({ title: t('srvInstall.uninstallOk', 'Désinstallation OK'), description: lastLines(removed) || undefined, variant: 'success' });
      onStateChange(null);
    } catch (e) {
      setPhase('failed');
      showToast({ title: t('srvInstall.uninstallFailed', 'Désinstallation échouée'), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      end();
    }
  };

  const canAct = busy === null && installed === true;
  return (
    <section className="qzn-srv-panel qzn-inst-installed" data-testid="install-installed" data-run={run} data-installed={installed === null ? '' : String(installed)}>
      <h5>{t('srvInstall.installedTitle', 'Serveur installé : {{preset}}', { preset: preset.label })}</h5>
      <p>
        {t('srvInstall.stateLabel', 'État :')} <b data-testid="install-run-state" data-run={installed === false ? 'absent' : run}>{installed === false ? t('srvInstall.runAbsent', 'absent') : t(`srvInstall.run.${run}`, RUN_TEXT[run])}</b>
        <small className="qzn-srv-muted"> · {t('srvInstall.installedOn', 'installé le {{date}}', { date: formatDateTime(state.installedAt, { dateStyle: 'short', timeStyle: 'short' }) })}</small>
      </p>
      {installed === false && <p className="qzn-inst-warn">{t('srvInstall.lost', 'La détection ne trouve plus le serveur sur la machine.')}</p>}
      <div className="qzn-srv-row">
        <Button size="sm" onClick={() => void act('start')} disabled={!canAct || run === 'running'} loading={busy === 'start'} data-testid="install-start">{t('srvInstall.start', 'Démarrer')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void act('stop')} disabled={!canAct || run === 'stopped'} loading={busy === 'stop'} data-testid="install-stop">{t('srvInstall.stop', 'Arrêter')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void act('restart')} disabled={!canAct} loading={busy === 'restart'} data-testid="install-restart">{t('srvInstall.restart', 'Redémarrer')}</Button>
        <Button size="sm" variant="danger" onClick={() => void uninstall()} disabled={busy !== null} loading={busy === 'uninstall'} data-testid="install-uninstall">{t('srvInstall.uninstall', 'Désinstaller')}</Button>
      </div>
      {phase && <p className="qzn-srv-muted" data-testid="install-uninstall-phase" data-phase={phase}>{t(`srvInstall.phases.${phase}`, PHASE_TEXT[phase])}</p>}
      {resources && installed && (
        <ResourcesView r={resources} memBudgetGb={isContainer && values.memory_max ? parseMemoryGb(values.memory_max) : null} diskBudgetGb={values.disk_budget_gb ? Number(values.disk_budget_gb) || null : null} />
      )}
      {localContainer && installed && (
        <ContainerResources access={access} partyId={partyId} state={state} preset={preset} resources={resources} hostWindows={hostWindows} disabled={busy !== null} onStateChange={onStateChange} begin={begin} end={end} />
      )}
    </section>
  );
}
