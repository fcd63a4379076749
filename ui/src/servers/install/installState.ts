// The install state of a party's server, kept in this machine's local storage
// under "qu3nzo:installState:{partyId}": written by a successful install or
// an import, removed by an uninstall or "Purger l'état local".
import type { InstallState, Preset } from './types';

export const installStateKey = (partyId: number) => `qu3nzo:installState:${partyId}`;

const storage = (): Storage | null => {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
};

/** The state, or null when none is kept or what is kept is unreadable. */
export function loadInstallState(partyId: number): InstallState | null {
  const raw = storage()?.getItem(installStateKey(partyId));
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as Partial<InstallState> | null;
    if (!v || typeof v !== 'object' || typeof v.presetId !== 'string' || !v.presetId) return null;
    const vars: Record<string, string> = {};
    if (v.vars && typeof v.vars === 'object') {
      for (const [k, val] of Object.entries(v.vars)) if (typeof val === 'string') vars[k] = val;
    }
    return { presetId: v.presetId, vars, installedAt: typeof v.installedAt === 'number' ? v.installedAt : 0 };
  } catch {
    return null;
  }
}

export function saveInstallState(partyId: number, state: InstallState): void {
  storage()?.setItem(installStateKey(partyId), JSON.stringify({ presetId: state.presetId, vars: state.vars, installedAt: state.installedAt }));
}

export function removeInstallState(partyId: number): void {
  storage()?.removeItem(installStateKey(partyId));
}

/** Sets some values of a kept state (the RAM and disk budget); nothing without a state. */
export function patchInstallVars(partyId: number, patch: Record<string, string>): InstallState | null {
  const current = loadInstallState(partyId);
  if (!current) return null;
  const next = { ...current, vars: { ...current.vars, ...patch } };
  saveInstallState(partyId, next);
  return next;
}

/** The values an install keeps: its passwords stay out of local storage (the
 *  console password goes to the console configuration, kept by the back end
 *  in the OS credential store). */
export function storedVars(preset: Preset, vars: Record<string, string>): Record<string, string> {
  const kept = { ...vars };
  for (const v of preset.vars) if (v.secret) delete kept[v.name];
  return kept;
}
