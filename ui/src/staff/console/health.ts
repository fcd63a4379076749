// The health section's rules and its machine-local store of feature flags
// and broadcasts. Both lists stay on this machine; no command reads them.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { formatNumber } from '../../shell/i18n/time';
import { persisted } from '../../shell/stores/persist';
import type { SystemHealth } from '../api';

const UNITS = ['o', 'Ko', 'Mo', 'Go', 'To'];

/** Sizes in powers of 1024: one decimal below 100, none from 100 or for
 *  plain bytes; a negative size (unknown) is a dash. */
export function formatBytes(n: number): string {
  if (!Number.isFinite(n) || n < 0) return '—';
  let value = n;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} ${UNITS[0]}`;
  const shown = value < 100 ? value.toFixed(1) : Math.round(value).toString();
  // The rounding of 99.96 reads "100.0": the rule wants no decimal from 100.
  const text = shown === '100.0' ? '100' : shown;
  return `${text.replace('.', ',')} ${UNITS[unit]}`;
}

export type UsageTone = 'ok' | 'warning' | 'danger';
export const usageBar = (percent: number) => Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));
export const usageTone = (percent: number): UsageTone => (percent >= 90 ? 'danger' : percent >= 75 ? 'warning' : 'ok');

/** A figure with the interface language's grouping, a dash when there is none. */
export const countText = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? formatNumber(n) : '—');

export interface HealthSample { at: number; db_latency_ms: number; users_online: number; posts_total: number; db_pool_connections: number }
export const SAMPLE_WINDOW = 60;
export function pushSample(samples: HealthSample[], next: HealthSample, keep = SAMPLE_WINDOW): HealthSample[] {
  return [...samples, next].slice(-keep);
}
/** One probe of the chart: a failed probe (no reading) counts as down. */
export function toSample(raw: SystemHealth | null, at: number): HealthSample {
  if (!raw) return { at, db_latency_ms: -1, users_online: 0, posts_total: 0, db_pool_connections: 0 };
  return { at, db_latency_ms: raw.db_latency_ms, users_online: raw.users_online, posts_total: raw.posts_total, db_pool_connections: raw.db_pool_connections };
}
/** The share of probes that reached the database, in whole percent. */
export function uptimePercent(samples: HealthSample[]): number | null {
  if (!samples.length) return null;
  return Math.round((samples.filter((s) => s.db_latency_ms >= 0).length * 100) / samples.length);
}

export type FlagOwner = 'core' | 'social' | 'streaming' | 'admin' | 'mobile';
export interface FeatureFlag { key: string; label: string; description: string; owner: FlagOwner; enabled: boolean; rolloutPct: number; updatedAt: number }
export type Severity = 'info' | 'warn' | 'critical';
export type Audience = 'all' | 'streamers' | 'officials' | 'mobile';
export type BroadcastStatus = 'draft' | 'sent' | 'cancelled';
export interface Broadcast { id: string; severity: Severity; audience: Audience; message: string; status: BroadcastStatus; createdAt: number; sentAt: number | null; cancelledAt: number | null }

export const SEVERITIES: Severity[] = ['info', 'warn', 'critical'];
export const AUDIENCES: Audience[] = ['all', 'streamers', 'officials', 'mobile'];
export const MESSAGE_MIN = 12;
export const MESSAGE_MAX = 500;
export const broadcastValid = (message: string) => {
  const len = [...message.trim()].length;
  return len >= MESSAGE_MIN && len <= MESSAGE_MAX;
};

export const inRollout = (f: FeatureFlag) => f.enabled && f.rolloutPct > 0 && f.rolloutPct < 100;
export function flagTotals(flags: FeatureFlag[]) {
  return { active: flags.filter((f) => f.enabled).length, total: flags.length, rollout: flags.filter(inRollout).length };
}

const DEMO_FLAGS: FeatureFlag[] = [
  { key: 'feed_ranking_v2', label: 'Classement du fil v2', description: 'Nouveau tri du fil d’accueil.', owner: 'social', enabled: true, rolloutPct: 25, updatedAt: 0 },
  { key: 'stream_low_latency', label: 'Streams basse latence', description: 'Mode basse latence pour les lives.', owner: 'streaming', enabled: false, rolloutPct: 0, updatedAt: 0 },
  { key: 'admin_bulk_actions', label: 'Actions groupées staff', description: 'Sélection multiple dans la console.', owner: 'admin', enabled: true, rolloutPct: 100, updatedAt: 0 },
  { key: 'mobile_push_digest', label: 'Résumé push mobile', description: 'Résumé quotidien des notifications.', owner: 'mobile', enabled: false, rolloutPct: 10, updatedAt: 0 },
  { key: 'core_offline_queue', label: 'File hors ligne', description: 'Envoi différé des actions hors ligne.', owner: 'core', enabled: true, rolloutPct: 50, updatedAt: 0 },
];
const DEMO_BROADCASTS: Omit<Broadcast, 'createdAt'>[] = [
  { id: 'bc-demo-1', severity: 'info', audience: 'all', message: 'Maintenance prévue dimanche à 4 h (15 minutes).', status: 'draft', sentAt: null, cancelledAt: null },
  { id: 'bc-demo-2', severity: 'warn', audience: 'streamers', message: 'Les replays de plus de 30 jours seront archivés.', status: 'sent', sentAt: 0, cancelledAt: null },
];

interface HealthState {
  flags: FeatureFlag[];
  broadcasts: Broadcast[];
  seeded: boolean;
  actions: {
    /** Demonstration rows, once, and only in pre-production. */
    seedIfPreprod(env: 'prod' | 'preprod'): void;
    setFlag(key: string, change: Partial<Pick<FeatureFlag, 'enabled' | 'rolloutPct'>>): FeatureFlag | null;
    addDraft(severity: Severity, audience: Audience, message: string): Broadcast | null;
    send(id: string): void;
    cancel(id: string): void;
  };
}

let broadcastCounter = 0;

export const useHealthStore = create<HealthState>()(
  persist(
    (set, get) => ({
      flags: [],
      broadcasts: [],
      seeded: false,
      actions: {
        seedIfPreprod: (env) => {
          if (env !== 'preprod' || get().seeded) return;
          const now = Date.now();
          set({
            seeded: true,
            flags: DEMO_FLAGS.map((f) => ({ ...f, updatedAt: now })),
            broadcasts: DEMO_BROADCASTS.map((b) => ({ ...b, createdAt: now, sentAt: b.sentAt === null ? null : now })),
          });
        },
        setFlag: (key, change) => {
          let changed: FeatureFlag | null = null;
          const flags = get().flags.map((f) => {
            if (f.key !== key) return f;
            const rolloutPct = change.rolloutPct === undefined ? f.rolloutPct : Math.min(100, Math.max(0, Math.round(change.rolloutPct)));
            changed = { ...f, ...change, rolloutPct, updatedAt: Date.now() };
            return changed;
          });
          set({ flags });
          return changed;
        },
        addDraft: (severity, audience, message) => {
          if (!broadcastValid(message) || !SEVERITIES.includes(severity) || !AUDIENCES.includes(audience)) return null;
          broadcastCounter += 1;
          const b: Broadcast = { id: `bc-${Date.now().toString(36)}-${broadcastCounter}`, severity, audience, message: message.trim(), status: 'draft', createdAt: Date.now(), sentAt: null, cancelledAt: null };
          set({ broadcasts: [b, ...get().broadcasts] });
          return b;
        },
        send: (id) => set({ broadcasts: get().broadcasts.map((b) => (b.id === id && b.status === 'draft' ? { ...b, status: 'sent', sentAt: Date.now() } : b)) }),
        cancel: (id) => set({ broadcasts: get().broadcasts.map((b) => (b.id === id && b.status === 'draft' ? { ...b, status: 'cancelled', cancelledAt: Date.now() } : b)) }),
      },
    }),
    persisted('qu3nzo.admin-health.v1', 1, (s) => ({ flags: s.flags, broadcasts: s.broadcasts, seeded: s.seeded })),
  ),
);
