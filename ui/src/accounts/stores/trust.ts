// The client-side trust model: a score computed from reputation signals,
// vouches between users, impacts from moderation and anti-cheat, temporary
// bans, group gates and sybil rings. The score it computes goes into the
// permissions store; the back end's value replaces it at each hydration.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { clamp, persistedForAccount } from '../../shell/stores/persist';
import { usePermissionsStore } from './permissions';
import { trustLevel, type TrustLevel } from '../tiers';

export interface TrustSignals {
  accountAgeDays: number;
  emailVerified: boolean;
  twoFactorEnabled: boolean;
  phoneVerified: boolean;
  activityScore: number;
  helpfulRatio: number;
  cleanMatches: number;
  cleanTournaments: number;
  vouchesReceived: number;
  validatedReports: number;
  activeSanctions: number;
  cheatDetected: boolean;
  confirmedSpam: number;
  toxicEpisodes: number;
}

export const DEFAULT_SIGNALS: TrustSignals = {
  accountAgeDays: 0,
  emailVerified: false,
  twoFactorEnabled: false,
  phoneVerified: false,
  activityScore: 0,
  helpfulRatio: 0,
  cleanMatches: 0,
  cleanTournaments: 0,
  vouchesReceived: 0,
  validatedReports: 0,
  activeSanctions: 0,
  cheatDetected: false,
  confirmedSpam: 0,
  toxicEpisodes: 0,
};

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const pos = (v: number) => Math.max(0, v);

export function computeTrustScore(input: Partial<TrustSignals>): number {
  const s = { ...DEFAULT_SIGNALS, ...input };
  const positive =
    pos(Math.min(15, Math.round(num(s.accountAgeDays) / 30))) +
    (s.emailVerified ? 5 : 0) +
    (s.twoFactorEnabled ? 10 : 0) +
    (s.phoneVerified ? 5 : 0) +
    pos(Math.min(25, Math.round((num(s.activityScore) / 100) * 25))) +
    pos(Math.min(20, Math.round(num(s.helpfulRatio) * 20))) +
    pos(Math.min(15, Math.round(num(s.cleanMatches) * 0.5))) +
    pos(Math.min(10, num(s.cleanTournaments))) +
    pos(Math.min(5, num(s.vouchesReceived)));
  const negative =
    Math.min(50, pos(num(s.validatedReports)) * 10) +
    pos(num(s.activeSanctions)) * 20 +
    (s.cheatDetected ? 40 : 0) +
    pos(num(s.confirmedSpam)) * 15 +
    pos(num(s.toxicEpisodes)) * 10;
  return clamp(Math.round(positive - negative), 0, 100);
}

export const TRUST_LEVEL_ORDER: TrustLevel[] = ['new', 'standard', 'fiable', 'confirme', 'pillier'];
export const levelRank = (l: TrustLevel) => TRUST_LEVEL_ORDER.indexOf(l);

const DAY_MS = 24 * 3600_000;
export const VOUCH_COOLDOWN_MS = 7 * DAY_MS;
export const MAX_VOUCH_POINTS = 20;
const IMPACT_LOG_MAX = 50;
const SYBIL_RINGS_MAX = 20;

export type VouchRefusal = 'self_vouch' | 'already_vouched' | 'target_trust_too_low';
export type UnvouchRefusal = 'not_vouched' | 'cooldown';
export type Outcome<R> = { ok: true } | { ok: false; reason: R };
export type AnticheatKind = 'signature' | 'behavior' | 'stats';

export interface ImpactEntry { delta: number; reason: string; detail: string; ts: number }

export interface TrustState {
  outgoingVouches: Record<string, { targetId: string; vouchedAt: number }>;
  vouchesReceived: number;
  lastSignals: TrustSignals;
  lastRecalcAt: number | null;
  selfUserId: string | null;
  hideFromNonFriends: boolean;
  lastSeenTier: TrustLevel;
  /** Whether a level was ever noted for this account on this computer. */
  levelNoted: boolean;
  lastUpgradeAt: number | null;
  impactLog: ImpactEntry[];
  bannedUntil: number | null;
  cleanTournaments: number;
  groupGates: Record<string, number>;
  vouchPoints: Record<string, number>;
  sybilRings: { ids: string[]; detectedAt: number }[];
  actions: {
    setSelfUserId(id: string | null): void;
    setHideFromNonFriends(v: boolean): void;
    recalc(partial?: Partial<TrustSignals>): { score: number; tier: TrustLevel };
    simulateNightlyRecalc(): { score: number; tier: TrustLevel };
    vouch(targetId: string, targetTrust: number): Outcome<VouchRefusal>;
    unvouch(targetId: string): Outcome<UnvouchRefusal>;
    resetVouches(): void;
    applyImpact(delta: number, reason: string, detail: string): void;
    recordValidatedReport(reportId: string | number): void;
    recordActiveSanction(kind: string, detail?: string): void;
    recordAnticheatIncident(kind: AnticheatKind, impact: number, banDays: number, detail?: string): void;
    recordCleanTournament(name: string): void;
    clearBan(): void;
    setGroupGate(groupId: string, minimum: number): void;
    invalidateSybilRing(ids: string[]): number;
    noteLevel(level: TrustLevel): { from: TrustLevel; to: TrustLevel } | null;
  };
}

const fresh = () => ({
  outgoingVouches: {},
  vouchesReceived: 0,
  lastSignals: { ...DEFAULT_SIGNALS },
  lastRecalcAt: null,
  selfUserId: null,
  hideFromNonFriends: false,
  lastSeenTier: 'new' as TrustLevel,
  levelNoted: false,
  lastUpgradeAt: null,
  impactLog: [],
  bannedUntil: null,
  cleanTournaments: 0,
  groupGates: {},
  vouchPoints: {},
  sybilRings: [],
});

export const useTrustStore = keepPerAccount(create<TrustState>()(
  persist(
    (set, get) => {
      const lowerPoints = (points: Record<string, number>, id: string) => {
        const left = (points[id] ?? 0) - 1;
        if (left > 0) points[id] = left;
        else delete points[id];
      };
      return {
        ...fresh(),
        actions: {
          setSelfUserId: (selfUserId) => set({ selfUserId }),
          setHideFromNonFriends: (hideFromNonFriends) => set({ hideFromNonFriends }),

          recalc: (partial = {}) => {
            const st = get();
            const vouchesReceived = partial.vouchesReceived ?? st.vouchesReceived;
            const lastSignals: TrustSignals = { ...DEFAULT_SIGNALS, ...st.lastSignals, ...partial, vouchesReceived };
            const score = computeTrustScore(lastSignals);
            set({ lastSignals, vouchesReceived, lastRecalcAt: Date.now() });
            usePermissionsStore.getState().actions.setTrustScore(score);
            return { score, tier: trustLevel(score) };
          },
          simulateNightlyRecalc: () => get().actions.recalc({ accountAgeDays: num(get().lastSignals.accountAgeDays) + 1 }),

          vouch: (targetId, targetTrust) => {
            const st = get();
            if (st.selfUserId !== null && targetId === st.selfUserId) return { ok: false, reason: 'self_vouch' };
            if (st.outgoingVouches[targetId]) return { ok: false, reason: 'already_vouched' };
            if (!(targetTrust > 20)) return { ok: false, reason: 'target_trust_too_low' };
            set({
              outgoingVouches: { ...st.outgoingVouches, [targetId]: { targetId, vouchedAt: Date.now() } },
              vouchPoints: { ...st.vouchPoints, [targetId]: Math.min(MAX_VOUCH_POINTS, (st.vouchPoints[targetId] ?? 0) + 1) },
            });
            return { ok: true };
          },
          unvouch: (targetId) => {
            const st = get();
            const v = st.outgoingVouches[targetId];
            if (!v) return { ok: false, reason: 'not_vouched' };
            if (Date.now() - v.vouchedAt < VOUCH_COOLDOWN_MS) return { ok: false, reason: 'cooldown' };
            const outgoingVouches = { ...st.outgoingVouches };
            delete outgoingVouches[targetId];
            const vouchPoints = { ...st.vouchPoints };
            lowerPoints(vouchPoints, targetId);
            set({ outgoingVouches, vouchPoints });
            return { ok: true };
          },
          resetVouches: () => set({ outgoingVouches: {}, vouchPoints: {} }),

          applyImpact: (delta, reason, detail) => {
            if (!Number.isFinite(delta) || delta === 0) return;
            const perms = usePermissionsStore.getState();
            perms.actions.setTrustScore(perms.trustScore + delta);
            set({ impactLog: [{ delta, reason, detail, ts: Date.now() }, ...get().impactLog].slice(0, IMPACT_LOG_MAX) });
          },
          recordValidatedReport: (reportId) => get().actions.applyImpact(-10, 'validated_report', `Report ${reportId} validé par modération`),
          recordActiveSanction: (kind, detail) => get().actions.applyImpact(-20, 'active_sanction', [kind, detail].filter((x) => x).join(' · ')),
          recordAnticheatIncident: (kind, impact, banDays, detail = '') => {
            // An incident only ever lowers trust, whatever sign the caller used.
            get().actions.applyImpact(-Math.abs(num(impact)), `anticheat_${kind}`, detail);
            if (num(banDays) > 0) {
              const until = Date.now() + num(banDays) * DAY_MS;
              set({ bannedUntil: Math.max(until, get().bannedUntil ?? 0) });
            }
          },
          recordCleanTournament: (name) => {
            const before = get().cleanTournaments;
            set({ cleanTournaments: before + 1 });
            if (before === 0) get().actions.applyImpact(10, 'clean_tournament_bonus', `Tournoi clean · ${name}`);
          },
          clearBan: () => set({ bannedUntil: null }),

          setGroupGate: (groupId, minimum) => set({ groupGates: { ...get().groupGates, [groupId]: clamp(Math.round(minimum), 0, 100) } }),
          invalidateSybilRing: (ids) => {
            const ring = [...new Set(ids.map(String))];
            if (ring.length < 2) return 0;
            const st = get();
            const outgoingVouches = { ...st.outgoingVouches };
            const vouchPoints = { ...st.vouchPoints };
            let removed = 0;
            for (const id of ring) {
              if (!outgoingVouches[id]) continue;
              delete outgoingVouches[id];
              lowerPoints(vouchPoints, id);
              removed++;
            }
            set({ outgoingVouches, vouchPoints, sybilRings: [{ ids: ring, detectedAt: Date.now() }, ...st.sybilRings].slice(0, SYBIL_RINGS_MAX) });
            return removed;
          },

          noteLevel: (level) => {
            const { lastSeenTier: from, levelNoted, lastUpgradeAt } = get();
            // The first level seen for an account on this computer is where it
            // stands, not one it just reached: a new account starts at 100 and
            // would otherwise hear "Pillier" at its first sign-in. A state
            // stored before the flag existed that holds a transition is noted.
            if (!levelNoted && lastUpgradeAt === null) {
              set({ lastSeenTier: level, levelNoted: true });
              return null;
            }
            if (from === level) {
              if (!levelNoted) set({ levelNoted: true });
              return null;
            }
            set({ lastSeenTier: level, levelNoted: true, lastUpgradeAt: Date.now() });
            return { from, to: level };
          },
        },
      };
    },
    persistedForAccount('qu3nzo.trust.v1', 0, ({ actions: _a, ...rest }: TrustState) => rest),
  ),
));

export function resetTrustForTests() {
  useTrustStore.setState(fresh());
}
