// Keeps the TURN relay inside the client started or stopped to match the
// relay settings, for as long as the application runs: mounted once in the
// shell, it reads the relay's status at start, then applies each new set of
// settings. Changes are applied one at a time: two restarts that overlapped
// would let the second start find the first relay still running and keep
// its old settings. A change that a newer one replaced while it was applied
// drops its answer, and only the newest waiting change is applied after it.
import { useEffect } from 'react';
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { useTurnRelayStore, type TurnRelaySettings } from '../../shell/voice/turnRelay';
import { networkApi, STOPPED_RELAY, type TurnConfig, type TurnStatus } from './api';

interface RelayStatusState {
  status: TurnStatus;
  /** True while a change of the settings is being applied. */
  syncing: boolean;
}

export const useTurnRelayStatusStore = create<RelayStatusState>()(() => ({ status: STOPPED_RELAY, syncing: false }));

/** What the relay must look like: "off", or every setting it runs with. */
export function relayKey(s: TurnRelaySettings): string {
  return s.enabled ? JSON.stringify([s.host, s.bindHost, s.port, s.username, s.credential]) : 'off';
}

export type RelayCommands = Pick<typeof networkApi, 'turnStatus' | 'turnStart' | 'turnStop'>;

type Job = { kind: 'read' } | { kind: 'apply'; settings: TurnRelaySettings };

export interface RelaySync {
  /** Reads the relay's status once, unless a change is already under way
   *  (its answer is the newer status). */
  read(): void;
  /** Applies these settings (nothing when they are the ones last asked). */
  apply(settings: TurnRelaySettings): void;
  /** Resolves once nothing is being applied. */
  idle(): Promise<void>;
}

export function createRelaySync(api: RelayCommands, store: { getState(): RelayStatusState; setState(p: Partial<RelayStatusState>): void } = useTurnRelayStatusStore): RelaySync {
  let pending: { job: Job; generation: number } | null = null;
  let generation = 0;
  let lastKey: string | null = null;
  let draining: Promise<void> | null = null;
  let readAsked = false;

  const run = async (job: Job): Promise<TurnStatus> => {
    if (job.kind === 'read') return api.turnStatus();
    const s = job.settings;
    let current = store.getState().status;
    try {
      current = await api.turnStop();
    } catch (e) {
      if (!s.enabled) return { ...current, error: errorText(e) };
      // A failed stop does not keep the relay from being started.
    }
    if (!s.enabled) return current;
    const cfg: TurnConfig = { host: s.host, bindHost: s.bindHost, port: s.port, username: s.username, credential: s.credential };
    try {
      return await api.turnStart(cfg);
    } catch (e) {
      return { ...current, error: errorText(e) };
    }
  };

  const drain = async () => {
    while (pending) {
      const { job, generation: mine } = pending;
      pending = null;
      if (job.kind === 'apply') store.setState({ syncing: true });
      let answer: TurnStatus | null = null;
      try {
        answer = await run(job);
      } catch {
        // Reading the status is background work: a failure keeps what is shown.
      }
      if (answer && mine === generation) store.setState({ status: answer });
    }
    store.setState({ syncing: false });
    draining = null;
  };

  const queue = (job: Job) => {
    generation += 1;
    pending = { job, generation };
    if (!draining) draining = drain();
  };

  return {
    read: () => {
      if (readAsked) return;
      readAsked = true;
      if (!pending && !draining) queue({ kind: 'read' });
    },
    apply: (settings) => {
      const key = relayKey(settings);
      if (key === lastKey) return;
      lastKey = key;
      queue({ kind: 'apply', settings });
    },
    idle: async () => {
      while (draining) await draining;
    },
  };
}

let shared: RelaySync | null = null;
const sharedSync = () => (shared ??= createRelaySync(networkApi));

/** The relay controls of the shell: mount once. */
export function useTurnRelayControls(sync: RelaySync = sharedSync()) {
  const key = useTurnRelayStore(relayKey);
  useEffect(() => {
    sync.read();
  }, [sync]);
  useEffect(() => {
    sync.apply(useTurnRelayStore.getState());
  }, [key, sync]);
}
