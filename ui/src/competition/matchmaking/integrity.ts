// The practice integrity checks and their incident history. Nothing on the
// computer is inspected: the checks pass, unless the simulation switch makes
// "Process Scan" fail. Incidents lower the local trust score and an appeal
// gives it back.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount, onAccountSwitch } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { useTrustStore } from '../../accounts';
import { CHECKS, isGame, type CheckId, type GameId } from './data';
import { randomChars, type Rand } from './logic';

export type IntegrityPhase = 'idle' | 'scanning' | 'clean' | 'flagged';
export type IncidentKind = 'signature' | 'behavior' | 'stats';
export type Severity = 'low' | 'medium' | 'critical';
export type IncidentStatus = 'pending' | 'resolved' | 'dismissed';

export interface CheckResult { id: CheckId; ok: boolean; detail: string }
export interface ScanRecord { scannedAt: number; results: CheckResult[]; fingerprint: string }
export interface Incident {
  id: string;
  kind: IncidentKind;
  game: 'global' | GameId;
  severity: Severity;
  reason: string;
  detail: string;
  timestamp: number;
  trustImpact: number;
  banDays: number;
  status: IncidentStatus;
}

export const FLAGGED_DETAIL = 'Signature DLL d3xploit.dll détectée en mémoire';
const MAX_INCIDENTS = 50;

interface IntegrityState {
  phase: IntegrityPhase;
  lastScan: ScanRecord | null;
  /** The checks recorded so far by the running scan. */
  progress: CheckResult[];
  incidents: Incident[];
  simulateFlagged: boolean;
  actions: {
    runIntegrityScan(): Promise<IntegrityPhase>;
    postMatchAnalyze(game: GameId, score: number, durationMs: number): Incident | null;
    dismissIncident(id: string): boolean;
    resolveIncident(id: string): boolean;
    setSimulateFlagged(flag: boolean): void;
    clearAll(): void;
  };
}

let rand: Rand = Math.random;
let sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
/** Fixes the draws and the waits (tests). */
export function setIntegrityDrawsForTests(r: Rand, wait?: (ms: number) => Promise<void>) {
  rand = r;
  if (wait) sleep = wait;
}

// A scan started for one account never writes into the next one's state.
let generation = 0;
onAccountSwitch(() => {
  generation++;
});

const fresh = () => ({ phase: 'idle' as IntegrityPhase, lastScan: null, progress: [], incidents: [] as Incident[], simulateFlagged: false });

function incidentId(now: number, taken: Incident[]) {
  const base = `inc_${now.toString(36)}`;
  let id = base;
  for (let n = 2; taken.some((i) => i.id === id); n++) id = `${base}_${n}`;
  return id;
}

/** What a stored incident list may hold: well-formed entries, newest first, at most 50. */
function storedIncidents(v: unknown): Incident[] {
  if (!Array.isArray(v)) return [];
  const kinds = ['signature', 'behavior', 'stats'];
  const severities = ['low', 'medium', 'critical'];
  const statuses = ['pending', 'resolved', 'dismissed'];
  return v
    .filter((i): i is Incident => !!i && typeof i === 'object' && typeof i.id === 'string' && kinds.includes(i.kind) && severities.includes(i.severity) && statuses.includes(i.status)
      && Number.isFinite(i.timestamp) && Number.isFinite(i.trustImpact) && Number.isFinite(i.banDays) && typeof i.reason === 'string')
    .map((i): Incident => ({ ...i, game: isGame(i.game) ? i.game : 'global', detail: typeof i.detail === 'string' ? i.detail : '' }))
    .slice(0, MAX_INCIDENTS);
}

export const useIntegrityStore = keepPerAccount(create<IntegrityState>()(
  persist(
    (set, get) => {
      const record = (draft: Omit<Incident, 'id' | 'timestamp' | 'status'>): Incident => {
        const now = Date.now();
        const incident: Incident = { ...draft, id: incidentId(now, get().incidents), timestamp: now, status: 'pending' };
        set({ incidents: [incident, ...get().incidents].slice(0, MAX_INCIDENTS) });
        useTrustStore.getState().actions.recordAnticheatIncident(incident.kind, incident.trustImpact, incident.banDays, incident.reason);
        return incident;
      };
      return {
        ...fresh(),
        actions: {
          runIntegrityScan: async () => {
            if (get().phase === 'scanning') return 'scanning';
            const mine = generation;
            const flagged = get().simulateFlagged;
            set({ phase: 'scanning', progress: [] });
            const results: CheckResult[] = [];
            for (const check of CHECKS) {
              await sleep(280 + Math.floor(rand() * 200));
              if (mine !== generation) return 'idle';
              const fails = flagged && check.id === 'process_scan';
              results.push({ id: check.id, ok: !fails, detail: fails ? FLAGGED_DETAIL : 'OK' });
              set({ progress: [...results] });
            }
            const fingerprint = get().lastScan?.fingerprint ?? randomChars(16, rand, '0123456789abcdef');
            const phase: IntegrityPhase = results.every((r) => r.ok) ? 'clean' : 'flagged';
            set({ phase, lastScan: { scannedAt: Date.now(), results, fingerprint } });
            if (phase === 'flagged') record({ kind: 'signature', game: 'global', severity: 'critical', reason: 'Signature cheat détectée', detail: FLAGGED_DETAIL, trustImpact: -40, banDays: 7 });
            return phase;
          },

          postMatchAnalyze: (game, score, durationMs) => {
            if (score !== 1) return null;
            if (get().simulateFlagged) return record({ kind: 'behavior', game, severity: 'medium', reason: 'Aim-snap statistiquement improbable', detail: `${game.toUpperCase()} · victoire`, trustImpact: -20, banDays: 0 });
            if (durationMs < 6 * 60_000) return record({ kind: 'stats', game, severity: 'low', reason: 'Match anormalement court', detail: `${Math.round(durationMs / 1000)} s`, trustImpact: -10, banDays: 0 });
            return null;
          },

          dismissIncident: (id) => {
            const incident = get().incidents.find((i) => i.id === id);
            if (!incident || incident.status !== 'pending') return false;
            set({ incidents: get().incidents.map((i) => (i.id === id ? { ...i, status: 'dismissed' } : i)) });
            const trust = useTrustStore.getState().actions;
            trust.applyImpact(Math.abs(incident.trustImpact), `anticheat_${incident.kind}`, `Appeal accepté · ${incident.reason}`);
            if (incident.banDays > 0) trust.clearBan();
            return true;
          },

          resolveIncident: (id) => {
            const incident = get().incidents.find((i) => i.id === id);
            if (!incident || incident.status !== 'pending') return false;
            set({ incidents: get().incidents.map((i) => (i.id === id ? { ...i, status: 'resolved' } : i)) });
            return true;
          },

          setSimulateFlagged: (simulateFlagged) => set({ simulateFlagged }),
          clearAll: () => set({ incidents: [] }),
        },
      };
    },
    persistedForAccount('qu3nzo.anticheat', 1, ({ incidents, simulateFlagged }: IntegrityState) => ({ incidents, simulateFlagged }), {
      merge: (stored, current) => {
        const s = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
        return { ...current, incidents: storedIncidents(s.incidents), simulateFlagged: s.simulateFlagged === true };
      },
    }),
  ),
));

/** "Trust appliqué": the impacts of the confirmed incidents. */
export const appliedTrust = (incidents: Incident[]) => incidents.filter((i) => i.status === 'resolved').reduce((sum, i) => sum + i.trustImpact, 0);

export function resetIntegrityForTests() {
  generation++;
  useIntegrityStore.setState(fresh());
}
