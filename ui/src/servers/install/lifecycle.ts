// Running the small scripts of an installed server (detection, status, start,
// stop, restart, uninstall) through the party's file access: over SSH for a
// remote machine, in the server folder for this PC.
import { tr } from '../../shell/i18n/tr';
import type { FileAccess } from '../tools/types';
import { checkValues, commandLine, fillPlaceholders, isPowerShell, POWERSHELL_PREAMBLE, winDockerLifecycle } from './render';
import { shellQuote } from '../tools/gameText';
import type { InstallState, Lifecycle, LifecycleAction, Preset, ScriptOutcome } from './types';

export interface LifecycleOptions {
  /** Folders an uninstall must keep besides the system ones (the app's data folder). */
  protectedPaths?: string[];
  /** The container runs with Docker Desktop on a Windows host. */
  windowsDocker?: boolean;
}

/** The values of an installed server: what the install used, defaults for anything newer. */
export function stateValues(preset: Preset, state: InstallState): Record<string, string> {
  const values: Record<string, string> = {};
  for (const v of preset.vars) values[v.name] = (state.vars[v.name] ?? v.default).trim();
  for (const [k, v] of Object.entries(state.vars)) if (!(k in values)) values[k] = v;
  return values;
}

export function lifecycleOf(preset: Preset, state: InstallState, opts: LifecycleOptions = {}): Lifecycle {
  if (opts.windowsDocker && preset.winDocker) {
    const v = stateValues(preset, state);
    return winDockerLifecycle(v.container_name ?? '', v.data_dir ?? '');
  }
  return preset.lifecycle;
}

/** The script of one action (restart only when the preset has one). */
export function lifecycleScript(preset: Preset, state: InstallState, action: LifecycleAction, opts: LifecycleOptions = {}): { script: string; shell: 'bash' | 'powershell' } | null {
  const lc = lifecycleOf(preset, state, opts);
  const template = action === 'detect' ? lc.detectInstalled : action === 'restart' ? lc.restart : lc[action];
  if (!template) return null;
  const values = stateValues(preset, state);
  const bad = checkValues(preset, values);
  if (bad) throw new Error(bad);
  const body = fillPlaceholders(template, values);
  if (isPowerShell(preset) || opts.windowsDocker) return { shell: 'powershell', script: POWERSHELL_PREAMBLE(true) + body };
  const extra = (opts.protectedPaths ?? []).filter((p) => p.trim() !== '').join('\n');
  return { shell: 'bash', script: `${extra ? `QZN_PROTECTED_EXTRA=${shellQuote(extra)}\n` : ''}${body}` };
}

/** Runs one action; a missing restart script is stop, a short wait, then start. */
export async function runLifecycle(access: FileAccess, preset: Preset, state: InstallState, action: LifecycleAction, timeoutSecs: number, opts: LifecycleOptions = {}): Promise<ScriptOutcome> {
  const rendered = lifecycleScript(preset, state, action, opts);
  if (!rendered) {
    if (action !== 'restart') throw new Error(tr('srvInstall.noAction', 'Action {{action}} absente du preset {{preset}}.', { action, preset: preset.label }));
    const stopped = await runLifecycle(access, preset, state, 'stop', timeoutSecs, opts);
    if (stopped.exitCode !== 0) return stopped;
    await new Promise((r) => setTimeout(r, 1500));
    return runLifecycle(access, preset, state, 'start', timeoutSecs, opts);
  }
  const r = await access.exec(commandLine(rendered.script, rendered.shell), timeoutSecs);
  return { exitCode: r.exitCode, stdout: r.stdout, stderr: r.stderr };
}

/** The run state a status script printed. */
export function parseStatus(stdout: string): 'installing' | 'running' | 'stopped' {
  const s = stdout.toLowerCase();
  if (s.includes('installing')) return 'installing';
  if (s.includes('running')) return 'running';
  return 'stopped';
}

/** The last lines of an output, for toasts. */
export function lastLines(out: ScriptOutcome, n = 2): string {
  const lines = `${out.stdout}\n${out.stderr}`.split('\n').map((l) => l.trimEnd()).filter((l) => l.trim() !== '');
  return lines.slice(-n).join('\n');
}
