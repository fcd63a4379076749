// The party browser's probe of server parties: for each listed server party
// with a console configuration, at most once a minute, connect, ask the
// version where the game has a command for it, disconnect, and record
// whether it answered, the ping, the flavour and the version. Four workers
// share one queue; a probe never shows an error (a failure reads offline).
import { useEffect, useSyncExternalStore } from 'react';
import { serverToolsApi } from '../tools/api';
import { useScreenShown } from '../../shell/screenShown';

export interface ProbeResult { online: boolean; pingMs: number | null; flavour: string | null; version: string | null; checkedAt: number }

export const PROBE_INTERVAL_MS = 60_000;
export const PROBE_WORKERS = 4;

const MC_FLAVOURS: [RegExp, string][] = [
  [/\bpaper\b/i, 'Paper'], [/\bpurpur\b/i, 'Purpur'], [/\bfolia\b/i, 'Folia'], [/\bpufferfish\b/i, 'Pufferfish'], [/\bspigot\b/i, 'Spigot'],
  [/\bbukkit\b/i, 'Bukkit'], [/\bcraftbukkit\b/i, 'Bukkit'], [/\bvanilla\b/i, 'Vanilla'], [/\bmohist\b/i, 'Mohist'], [/\bfabric\b/i, 'Fabric'],
  [/\bquilt\b/i, 'Quilt'], [/\bforge\b/i, 'Forge'], [/\bneoforge\b/i, 'NeoForge'], [/\bketting\b/i, 'Ketting'],
];

/** The console command that tells a game server's version, or null. */
export const versionCommand = (game: string): string | null => (game === 'minecraft' ? 'version' : game === 'rust' ? 'serverinfo' : null);

/** Flavour and version read from a version reply. */
export function parseFlavourVersion(game: string, reply: string): { flavour: string | null; version: string | null } {
  if (game === 'minecraft') {
    const flavour = MC_FLAVOURS.find(([re]) => re.test(reply))?.[1] ?? null;
    const version = /\(MC:\s*(\d+(?:\.\d+)*)\)/.exec(reply)?.[1] ?? /\d+\.\d+\.\d+/.exec(reply)?.[0] ?? /\d+\.\d+/.exec(reply)?.[0] ?? null;
    return { flavour, version };
  }
  if (game === 'rust') {
    let version: string | null = null;
    try {
      const v = (JSON.parse(reply) as Record<string, unknown>)?.BuildVersion;
      version = v === null || v === undefined ? null : String(v);
    } catch {
      version = /"BuildVersion"\s*:\s*"?([^",}\s]+)/.exec(reply)?.[1] ?? null;
    }
    return { flavour: 'Rust', version };
  }
  return { flavour: null, version: null };
}

/** A version worth showing: it looks like a dotted number. */
export const shownVersion = (v: string | null | undefined): string | null => (v && /^v?\d+(\.\d+)+/.test(v.trim()) ? v.trim() : null);

export interface ProbedParty { id: number; partyType: string; status: string; currentCount: number; rconConfigId: number | null }

export type ServerState = 'noRcon' | 'checking' | 'offline' | 'full' | 'idle' | 'online';

/** Each server state's French text (the rows show it in the interface's language). */
export const SERVER_STATE_TEXT: Record<ServerState, string> = {
  noRcon: 'RCON non config', checking: 'vérif…', offline: 'Déconnecté', full: 'Complet', idle: 'Inactif', online: 'En ligne',
};

/** The server state a row shows; null for parties that are not server parties. */
export function serverState(p: ProbedParty, probe: ProbeResult | undefined): ServerState | null {
  if (p.partyType !== 'dedicated' && p.partyType !== 'dedicated_local') return null;
  if (p.rconConfigId === null) return 'noRcon';
  if (!probe) return 'checking';
  if (!probe.online) return 'offline';
  if (p.status === 'full') return 'full';
  if (p.currentCount <= 0) return 'idle';
  return 'online';
}

// ---- the shared queue -----------------------------------------------------------

type Probe = (partyId: number) => Promise<ProbeResult>;

const probeOnce: Probe = async (partyId) => {
  const checkedAt = Date.now();
  try {
    const cfg = await serverToolsApi.rconConfigGet(partyId);
    // Without a password saved here for the configured address there is
    // nothing to log in with: no attempt is made.
    if (!cfg || !cfg.hasPassword) return { online: false, pingMs: null, flavour: null, version: null, checkedAt };
    const serverId = cfg.passwordKeychainKey;
    const r = await serverToolsApi.rconConnect(serverId, cfg.host, cfg.port, cfg.game);
    let parsed: { flavour: string | null; version: string | null } = { flavour: null, version: null };
    const cmd = versionCommand(cfg.game);
    try {
      if (r.connected && cmd) parsed = parseFlavourVersion(cfg.game, await serverToolsApi.rconSend(serverId, cmd));
    } finally {
      await serverToolsApi.rconDisconnect(serverId).catch(() => undefined);
    }
    return { online: r.connected, pingMs: r.pingMs, ...parsed, checkedAt };
  } catch {
    return { online: false, pingMs: null, flavour: null, version: null, checkedAt };
  }
};

export class ProbeQueue {
  private results = new Map<number, ProbeResult>();
  private queued: number[] = [];
  private busy = new Set<number>();
  private workers = 0;
  private listeners = new Set<() => void>();

  constructor(private probe: Probe = probeOnce, private now: () => number = Date.now) {}

  get(id: number): ProbeResult | undefined {
    return this.results.get(id);
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Queues the party unless it is queued, running, or probed less than a minute ago. */
  request(id: number) {
    const last = this.results.get(id);
    if (last && this.now() - last.checkedAt < PROBE_INTERVAL_MS) return;
    if (this.busy.has(id) || this.queued.includes(id)) return;
    this.queued.push(id);
    while (this.workers < PROBE_WORKERS && this.queued.length > 0) void this.work();
  }

  private async work() {
    this.workers += 1;
    try {
      for (let id = this.queued.shift(); id !== undefined; id = this.queued.shift()) {
        this.busy.add(id);
        const result = await this.probe(id).catch(() => ({ online: false, pingMs: null, flavour: null, version: null, checkedAt: this.now() }));
        this.busy.delete(id);
        this.results.set(id, result);
        this.listeners.forEach((l) => l());
      }
    } finally {
      this.workers -= 1;
    }
  }
}

export const probeQueue = new ProbeQueue();

/** The probe of one listed server party: requested on show and every minute while shown. */
export function useServerProbe(partyId: number, enabled: boolean): ProbeResult | undefined {
  const shown = useScreenShown();
  useEffect(() => {
    if (!enabled || !shown) return;
    probeQueue.request(partyId);
    const timer = window.setInterval(() => probeQueue.request(partyId), PROBE_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [partyId, enabled, shown]);
  return useSyncExternalStore(probeQueue.subscribe, () => (enabled ? probeQueue.get(partyId) : undefined));
}
