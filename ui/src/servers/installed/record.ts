// The recorded install of a party's server as the other server panels read
// it: the container, the game (for its log folder) and the data folder; and
// a hook that follows the record while it changes (an install, an import or
// a purge in another panel).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { installStateKey, loadInstallState, removeInstallState, saveInstallState } from '../install/installState';
import { presetById } from '../install/presets';
import type { InstallState, Preset } from '../install/types';

/** What the log viewer and the folder view need of the record. */
export interface InstallRecord {
  container: string | null;
  /** The preset's game key (its game-log folder is looked up by it). */
  preset: string | null;
  dataFolder: string | null;
}

const nonEmpty = (v: string | undefined) => (v && v.trim() ? v.trim() : null);

export function installRecordOf(state: InstallState | null): InstallRecord | null {
  if (!state) return null;
  const preset = presetById(state.presetId);
  return {
    container: nonEmpty(state.vars.container_name),
    preset: preset?.game ?? null,
    dataFolder: nonEmpty(state.vars.data_dir) ?? nonEmpty(state.vars.install_dir),
  };
}

/** The folder the server's files live in: the container's data volume, else the install folder. */
export const serverFolderOf = (state: InstallState | null): string | null => (state ? nonEmpty(state.vars.data_dir) ?? nonEmpty(state.vars.install_dir) : null);

const listeners = new Set<() => void>();
const changed = () => listeners.forEach((l) => l());

/** The record is re-read this often while a panel shows it: the install
 *  panel writes it without telling the others. Local storage only. */
const RECHECK_MS = 2000;

export interface InstallStateHandle {
  state: InstallState | null;
  preset: Preset | null;
  save(next: InstallState): void;
  purge(): void;
}

export function useInstallState(partyId: number): InstallStateHandle {
  const read = useCallback(() => localStorage.getItem(installStateKey(partyId)), [partyId]);
  const [raw, setRaw] = useState<string | null>(read);
  useEffect(() => {
    const sync = () => setRaw(read());
    sync();
    listeners.add(sync);
    const timer = window.setInterval(sync, RECHECK_MS);
    window.addEventListener('storage', sync);
    return () => {
      listeners.delete(sync);
      window.clearInterval(timer);
      window.removeEventListener('storage', sync);
    };
  }, [read]);
  // `raw` only marks a change; the reader checks the shape.
  const state = useMemo(() => (raw === null ? null : loadInstallState(partyId)), [raw, partyId]);
  const preset = useMemo(() => (state ? presetById(state.presetId) ?? null : null), [state]);
  const save = useCallback((next: InstallState) => {
    saveInstallState(partyId, next);
    changed();
  }, [partyId]);
  const purge = useCallback(() => {
    removeInstallState(partyId);
    changed();
  }, [partyId]);
  return { state, preset, save, purge };
}
