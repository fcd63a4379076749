// The "Install" section of a server party (host only): the target system,
// the presets of the party's game, their parameters and the install run;
// once installed, the server's lifecycle and resources.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, listen } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { ServerCtx } from '../tools/types';
import { CapacityLine, formProblem, VarField, type Capacity } from './InstallForm';
import { DockerHelper, WSL_DOCKER_TEXT } from './DockerHelper';
import { InstalledServer } from './InstalledServer';
import { configureConsole } from '../installed/console';
import { infoFromInstall } from '../installed/logic';
import { loadInstallState, saveInstallState, storedVars } from './installState';
import { gameKeyForSlug, presetById, presetsForGame } from './presets';
import { presetText } from './presetText';
import { commandLine, countStages, isPowerShell, isStageLine, progressPercent, renderRootBlock, renderScript, renderWinDocker, resolveValues } from './render';
import { CAPACITY_SCRIPT, GIB, parseResources } from './resources';
import { detectSystem, protectedPathsOf, targetLabel, targetOf } from './target';
import type { InstallState, Preset, ScriptOutcome, SystemInfo } from './types';
import './install.css';

const INSTALL_TIMEOUT_SECS = 1500;

interface Progress {
  done: number;
  total: number;
  lines: string[];
}

function SystemStep({ system, error, state, installed }: { system: SystemInfo | null; error: string | null; state: InstallState | null; installed: boolean | null }) {
  const { t } = useTranslation();
  return (
    <section className="qzn-srv-panel" data-testid="install-step-system">
      <h5>{t('srvInstall.step1', 'Étape 1 — OS distant & état serveur')}</h5>
      {error && <p className="qzn-inst-warn">{t('srvInstall.detectFailed', 'Détection échouée : {{error}}', { error })}</p>}
      {!system && !error && <p className="qzn-srv-muted">{t('srvInstall.detecting', 'Détection du système…')}</p>}
      {system && (
        <dl className="qzn-inst-facts">
          <dt>{t('srvInstall.os', 'OS')}</dt>
          <dd data-testid="install-os" data-family={system.family}>{t(`srvInstall.families.${system.family}`, system.family)}</dd>
          <dt>{t('srvInstall.distro', 'Distribution')}</dt>
          <dd>{system.distro ?? '—'}</dd>
          <dt>{t('srvInstall.arch', 'Architecture')}</dt>
          <dd>{system.arch ?? '—'}</dd>
          <dt>{t('srvInstall.docker', 'Docker')}</dt>
          <dd data-testid="install-docker">{system.hasDocker ? t('srvInstall.present', 'Présent') : t('srvInstall.absent', 'Absent')}</dd>
          <dt>{t('srvInstall.server', 'Serveur')}</dt>
          <dd data-testid="install-server-state">{!state ? t('srvInstall.notInstalled', 'Non installé') : installed === false ? t('srvInstall.absentDetected', 'Absent (détection)') : t('srvInstall.installed', 'Installé')}</dd>
        </dl>
      )}
    </section>
  );
}

export function InstallPanel({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const { access, party } = ctx;
  const [system, setSystem] = useState<SystemInfo | null>(null);
  const [systemError, setSystemError] = useState<string | null>(null);
  const [state, setState] = useState<InstallState | null>(() => loadInstallState(party.id));
  const [installed, setInstalled] = useState<boolean | null>(null);
  const [presetId, setPresetId] = useState<string | null>(null);
  const [entered, setEntered] = useState<Record<string, string>>({});
  const [capacity, setCapacity] = useState<Capacity | null>(null);
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [result, setResult] = useState<ScriptOutcome | null>(null);
  const [rootBlock, setRootBlock] = useState<string | null>(null);
  const [dockerFailure, setDockerFailure] = useState<string | null>(null);
  const runningRef = useRef(false);

  useEffect(() => setState(loadInstallState(party.id)), [party.id]);

  // The target system and the machine's capacity, once per access.
  useEffect(() => {
    if (!access) return;
    let live = true;
    setSystem(null);
    setSystemError(null);
    detectSystem(access, party.id).then(
      (s) => live && setSystem(s),
      (e) => live && setSystemError(errorText(e)),
    );
    access.exec(commandLine(CAPACITY_SCRIPT, 'bash'), 20).then(
      (r) => {
        if (!live || r.exitCode !== 0) return;
        const res = parseResources(r.stdout);
        setCapacity({ cores: res.cores, ramGb: res.hostMemTotalBytes ? res.hostMemTotalBytes / GIB : null, freeDiskGb: res.diskFreeBytes ? res.diskFreeBytes / GIB : null });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [access, party.id]);

  const gameKey = gameKeyForSlug(party.gameSlug);
  const presets = useMemo(() => presetsForGame(gameKey), [gameKey]);
  const preset = presetId ? presetById(presetId) ?? null : null;
  const target = access ? targetOf(access, system) : null;
  const hostWindows = system?.family === 'windows';
  const windowsDocker = !!(access?.kind === 'local' && hostWindows && preset?.winDocker);
  const installedPreset = state ? presetById(state.presetId) ?? null : null;
  const protectedPaths = useMemo(() => (access ? protectedPathsOf(access) : []), [access]);
  const lifecycleOpts = useMemo(
    () => ({ protectedPaths, windowsDocker: !!(access?.kind === 'local' && hostWindows && installedPreset?.winDocker) }),
    [protectedPaths, access?.kind, hostWindows, installedPreset],
  );
  const onDetected = useCallback((yes: boolean | null) => setInstalled(yes), []);

  // The form starts from the preset's defaults for this target.
  useEffect(() => {
    if (!preset || !target) return;
    setEntered(resolveValues(preset, {}, target));
    setResult(null);
    setRootBlock(null);
    // Only a new preset or a new target resets the form.
  }, [preset?.id, target?.kind, system?.family]);

  if (!access) return <EmptyState title={t('srvInstall.title', 'Installation du serveur')} description={t('srvInstall.needSsh', 'Connexion SSH requise')} />;

  const rendered = preset && target ? (windowsDocker ? renderWinDocker(preset, entered, target) : renderScript(preset, entered, { target })) : null;
  const problem = preset ? formProblem(preset, entered) : null;

  const launch = async () => {
    if (!preset || !target || !rendered || !rendered.ok || runningRef.current) return;
    const ok = await askConfirmation(
      t('srvInstall.launchAsk', "Lancer l'install « {{preset}} » sur {{target}} ? Le script modifie le serveur (paquets, dossiers, services, conteneurs).", { preset: preset.label, target: targetLabel(access, system) }),
      { title: t('srvInstall.launch', "Lancer l'install"), okLabel: t('srvInstall.launchOk', 'Lancer'), kind: 'warning' },
    );
    if (!ok) return;
    runningRef.current = true;
    setRunning(true);
    setResult(null);
    setRootBlock(null);
    setDockerFailure(null);
    const total = countStages(preset.scriptTemplate);
    setProgress({ done: 0, total, lines: [] });
    let stop: (() => void) | null = null;
    try {
      // A local container install needs a Docker that answers first.
      if (access.kind === 'local' && preset.method === 'docker') {
        let failure: string | null = null;
        try {
          const v = await access.exec(windowsDocker ? commandLine('docker version', 'powershell') : 'docker version', 25);
          if (v.exitCode !== 0) failure = (v.stderr || v.stdout).trim().split('\n').slice(-2).join(' ') || `exit code ${v.exitCode ?? '?'}`;
        } catch (e) {
          failure = errorText(e);
        }
        if (failure !== null) {
          setDockerFailure(target.family === 'windows' && !windowsDocker ? t('srvInstall.wslDocker', WSL_DOCKER_TEXT) : failure);
          return;
        }
      }
      if (access.kind === 'local') {
        stop = listen<{ partyId?: string; stream?: string; line?: string }>('local-exec-line', (p) => {
          if (String(p?.partyId ?? '') !== String(party.id) || typeof p?.line !== 'string') return;
          const line = p.line;
          setProgress((cur) => (cur ? { total: cur.total, done: cur.done + (isStageLine(line) ? 1 : 0), lines: [...cur.lines, line].slice(-10) } : cur));
        });
      }
      const r = await access.exec(commandLine(rendered.script, rendered.shell), INSTALL_TIMEOUT_SECS);
      const out: ScriptOutcome = { exitCode: r.exitCode, stdout: r.stdout, stderr: r.stderr };
      if (access.kind !== 'local') {
        const lines = r.stdout.split('\n').filter((l) => l.trim() !== '');
        setProgress({ total, done: lines.filter(isStageLine).length, lines: lines.slice(-10) });
      }
      if (r.exitCode === 0) {
        const values = resolveValues(preset, entered, target);
        const next: InstallState = { presetId: preset.id, vars: storedVars(preset, values), installedAt: Date.now() };
        saveInstallState(party.id, next);
        await configureConsole(ctx, preset, infoFromInstall(preset, { ...next, vars: values })).catch(() => false);
        setState(next);
        setInstalled(null);
        setPresetId(null);
        showToast({ title: t('srvInstall.done', 'Install terminée'), description: preset.label, variant: 'success' });
      } else {
        setResult(out);
        if (r.exitCode === 13 && !isPowerShell(preset)) setRootBlock(renderRootBlock(preset, resolveValues(preset, entered, target)));
        showToast({ title: t('srvInstall.exitCode', 'Install retournée avec exit code {{code}}', { code: r.exitCode ?? '?' }), description: `${r.stdout}\n${r.stderr}`.trim().split('\n').slice(-2).join('\n') || undefined, variant: 'danger', userError: true });
      }
    } catch (e) {
      setResult({ exitCode: null, stdout: '', stderr: errorText(e) });
      showToast({ title: t('srvInstall.failed', 'Install échouée'), description: errorText(e), variant: 'danger', userError: true });
    } finally {
      stop?.();
      runningRef.current = false;
      setRunning(false);
    }
  };

  const os = system ? t(`srvInstall.families.${system.family}`, system.family) : t('srvInstall.thisSystem', 'ce système');
  return (
    <div className="qzn-inst" data-testid="install-panel">
      <SystemStep system={system} error={systemError} state={state} installed={installed} />
      {state && installedPreset && (
        <InstalledServer
          access={access}
          partyId={party.id}
          preset={installedPreset}
          state={state}
          opts={lifecycleOpts}
          localContainer={access.kind === 'local' && installedPreset.method === 'docker'}
          hostWindows={hostWindows}
          onStateChange={setState}
          onDetected={onDetected}
        />
      )}
      <section className="qzn-srv-panel" data-testid="install-step-method">
        <h5>{t('srvInstall.step2', "Étape 2 — Méthode d'install")}</h5>
        {presets.length === 0 ? (
          <EmptyState
            title={party.gameSlug || gameKey ? t('srvInstall.noPreset', 'Pas de preset {{game}} pour {{os}}', { game: party.gameSlug || gameKey, os }) : t('srvInstall.noPresetForGame', 'Pas de preset pour ce jeu pour {{os}}', { os })}
            hint={t('srvInstall.noPresetHint', "Installe le serveur à la main et dépose ses fichiers par l'onglet FTP.")}
          />
        ) : (
          <ul className="qzn-inst-presets" role="radiogroup" aria-label={t('srvInstall.presets', "Presets d'install")}>
            {presets.map((p) => {
              const noDocker = p.requires?.docker === true && system !== null && !system.hasDocker;
              const wsl = !isPowerShell(p) && system !== null && system.family !== 'linux';
              return (
                <li key={p.id}>
                  <label className={noDocker ? 'qzn-inst-disabled' : ''}>
                    <input type="radio" name="qzn-inst-preset" value={p.id} checked={presetId === p.id} disabled={noDocker || running} onChange={() => setPresetId(p.id)} data-preset={p.id} />
                    <b>{p.label}</b>
                    {noDocker && <span className="qzn-inst-tag">{t('srvInstall.noDocker', 'Docker manquant')}</span>}
                    {wsl && <span className="qzn-inst-tag">Bash (WSL)</span>}
                    <small className="qzn-srv-muted">{presetText(p.description)}</small>
                  </label>
                </li>
              );
            })}
          </ul>
        )}
      </section>
      {preset && (
        <section className="qzn-srv-panel" data-testid="install-step-params" data-preset={preset.id}>
          <h5>{t('srvInstall.step3', 'Étape 3 — Paramètres & lancement')}</h5>
          {preset.notes.length > 0 && (
            <ul className="qzn-inst-notes">
              {preset.notes.map((n) => (
                <li key={n}>{presetText(n)}</li>
              ))}
            </ul>
          )}
          <CapacityLine capacity={capacity} />
          <div className="qzn-inst-form">
            {preset.vars
              .filter((v) => !v.hidden)
              .map((v) => (
                <VarField key={v.name} v={v} value={entered[v.name] ?? ''} values={entered} capacity={capacity} onChange={(value) => setEntered((cur) => ({ ...cur, [v.name]: value }))} />
              ))}
          </div>
          {rendered && !rendered.ok && (
            <p className="qzn-inst-error" role="alert" data-testid="install-render-error">{rendered.error}</p>
          )}
          {rendered?.ok && (
            <details className="qzn-inst-script">
              <summary>{t('srvInstall.script', 'Script')}</summary>
              <pre data-testid="install-script">{rendered.script}</pre>
            </details>
          )}
          {problem && rendered?.ok && <p className="qzn-inst-warn" data-testid="install-form-problem">{problem}</p>}
          <Button onClick={() => void launch()} disabled={running || !rendered?.ok || problem !== null} loading={running} data-testid="install-launch">
            {t('srvInstall.launch', "Lancer l'install")}
          </Button>
          {dockerFailure !== null && <DockerHelper failure={dockerFailure} onReady={() => setDockerFailure(null)} />}
        </section>
      )}
      {progress && (running || result) && (
        <section className="qzn-srv-panel" data-testid="install-progress">
          <p>
            {t('srvInstall.progress', 'étape {{done}}/{{total}} · {{percent}} %', { done: Math.min(progress.done, progress.total), total: progress.total, percent: progressPercent(progress.done, progress.total) })}
          </p>
          <pre className="qzn-inst-lines">{progress.lines.join('\n')}</pre>
        </section>
      )}
      {rootBlock !== null && (
        <section className="qzn-srv-panel qzn-inst-root" data-testid="install-root-block">
          <h5>{t('srvInstall.rootTitle', 'Droits root requis (exit 13)')}</h5>
          <p>{t('srvInstall.rootHint', 'Reconfigure la connexion avec le compte root, donne à ce compte sudo sans mot de passe, ou lance ce bloc en administrateur puis coche « Système déjà préparé » :')}</p>
          <pre>{rootBlock}</pre>
        </section>
      )}
      {result && (
        <section className="qzn-srv-panel" data-testid="install-result">
          <h5>{t('srvInstall.result', 'Résultat install')}</h5>
          <p>{t('srvInstall.exit', 'exit code {{code}}', { code: result.exitCode ?? '?' })}</p>
          <pre className="qzn-inst-out">{result.stdout}</pre>
          {result.stderr && <pre className="qzn-inst-out qzn-inst-err">{result.stderr}</pre>}
        </section>
      )}
    </div>
  );
}
