// The rules of the users section: reading the server's rows, who may manage
// whom, the roles on offer, the owner transfer's confirmations and the list's
// filters and order.
import { STAFF_RANK } from '../../accounts';
import type { StaffRole } from '../../accounts';
import type { AdminUserRow } from '../../generated/staff.records';

export type UserTier = 'owner' | 'official' | 'contributor' | 'normal';
export type UserStatus = 'active' | 'banned' | 'pending_review';
export type RowRole = StaffRole | 'none';

export interface AdminUser {
  id: string;
  pseudo: string;
  email: string;
  tier: UserTier;
  comped: boolean;
  staffRole: RowRole;
  status: UserStatus;
  verified: boolean;
  hasPendingVerification: boolean;
  country: string | null;
  city: string | null;
  joinedAt: number;
  lastSeenAt: number;
  flagsCount: number;
  trustScore: number;
  banReason: string | null;
  banUntil: string | null;
  banIsStaff: boolean;
  ipDistinctCount: number;
  lastIpMasked: string | null;
  appVersion: string | null;
}

const TIERS: UserTier[] = ['owner', 'official', 'contributor', 'normal'];
const ROLES: StaffRole[] = ['moderation', 'admin', 'super_admin', 'owner'];
const STATUSES: UserStatus[] = ['banned', 'pending_review', 'active'];

/** One user row as the console reads it: a tier, role or status it does not
 *  know reads as normal, none and active. */
export function mapUser(raw: AdminUserRow): AdminUser {
  return {
    id: raw.id,
    pseudo: raw.pseudo,
    email: raw.email,
    tier: TIERS.includes(raw.tier as UserTier) ? (raw.tier as UserTier) : 'normal',
    comped: raw.comped,
    staffRole: ROLES.includes(raw.staff_role as StaffRole) ? (raw.staff_role as StaffRole) : 'none',
    status: STATUSES.includes(raw.status as UserStatus) ? (raw.status as UserStatus) : 'active',
    verified: raw.verified,
    hasPendingVerification: raw.has_pending_verification,
    country: raw.country,
    city: raw.city,
    joinedAt: raw.joined_at,
    lastSeenAt: raw.last_seen_at,
    flagsCount: raw.flags_count,
    trustScore: raw.trust_score,
    banReason: raw.ban_reason,
    banUntil: raw.ban_until,
    banIsStaff: raw.ban_is_staff,
    ipDistinctCount: raw.ip_distinct_count,
    lastIpMasked: raw.last_ip_masked,
    appVersion: raw.app_version,
  };
}

/** The server's answer to rows; a repeated id keeps its first row. */
export function mapUsers(rows: AdminUserRow[]): AdminUser[] {
  const seen = new Set<string>();
  const out: AdminUser[] = [];
  for (const r of rows) {
    const user = mapUser(r);
    if (seen.has(user.id)) continue;
    seen.add(user.id);
    out.push(user);
  }
  return out;
}

/** The number behind a row id ("u-42" or "42"); null when there is none. */
export function numericUserId(id: string): number | null {
  const digits = id.startsWith('u-') ? id.slice(2) : id;
  if (!/^\d+$/.test(digits)) return null;
  const n = Number(digits);
  return Number.isSafeInteger(n) ? n : null;
}

const rank = (role: RowRole | null | undefined) => (role && role !== 'none' ? STAFF_RANK[role] ?? 0 : 0);

/** The actor manages his own row, and rows whose role ranks strictly below his. */
export function canManage(actorRole: StaffRole | null, actorId: string | null | undefined, row: Pick<AdminUser, 'id' | 'staffRole'>): boolean {
  if (!actorRole) return false;
  if (actorId !== null && actorId !== undefined && numericUserId(row.id) !== null && numericUserId(row.id) === numericUserId(String(actorId))) return true;
  return rank(actorRole) > rank(row.staffRole);
}

/** The roles the actor may hand out: those below his own, never super_admin,
 *  and "Membre" (none). */
export function offeredRoles(actorRole: StaffRole | null): RowRole[] {
  const below = ROLES.filter((r) => r !== 'super_admin' && rank(r) < rank(actorRole));
  return [...below, 'none'];
}

/** The deployment's owner account, whose role nobody changes from here. */
export function isProtectedOwner(pseudo: string, ownerName: string): boolean {
  const owner = ownerName.trim().toLowerCase();
  return owner !== '' && pseudo.trim().toLowerCase() === owner;
}

export const OWNER_TRANSFER_PHRASE = 'TRANSFERER OWNER';

export interface TransferInput { typedPseudo: string; typedPhrase: string; checked: boolean }
export function transferConfirmed(pseudo: string, input: TransferInput): boolean {
  return input.typedPseudo.trim() === pseudo && input.typedPhrase.trim().toUpperCase() === OWNER_TRANSFER_PHRASE && input.checked;
}

export function canStartOwnerTransfer(actorRole: StaffRole | null, row: Pick<AdminUser, 'pseudo' | 'staffRole'>, ownerName: string): boolean {
  return actorRole === 'owner' && row.staffRole !== 'owner' && !isProtectedOwner(row.pseudo, ownerName);
}

export const LATEST_CLIENT_VERSION = '1.0.33';

/** Whether the reported client is at least the latest version, compared part by part. */
export function clientUpToDate(version: string, latest = LATEST_CLIENT_VERSION): boolean {
  const parts = (v: string) => v.trim().replace(/^v/i, '').split('.').map((p) => parseInt(p, 10) || 0);
  const a = parts(version);
  const b = parts(latest);
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return true;
}

export type TrustTone = 'good' | 'mid' | 'bad';
export const trustTone = (score: number): TrustTone => (score >= 66 ? 'good' : score >= 33 ? 'mid' : 'bad');

export type Relative = { key: 'now' } | { key: 'minutes' | 'hours' | 'days'; n: number } | { key: 'date'; ts: number };
export function relativeActivity(ts: number, now: number): Relative {
  const diff = Math.max(0, now - ts);
  const minutes = Math.floor(diff / 60_000);
  if (minutes < 1) return { key: 'now' };
  if (minutes < 60) return { key: 'minutes', n: minutes };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { key: 'hours', n: hours };
  const days = Math.floor(hours / 24);
  if (days < 30) return { key: 'days', n: days };
  return { key: 'date', ts };
}

export type TierFilter = 'all' | 'normal' | 'contributor' | 'official';
export type StatusFilter = 'all' | UserStatus;
export type UserSort = 'activity' | 'joined' | 'flags' | 'pseudo';
export interface UserFilters { query: string; tier: TierFilter; status: StatusFilter; sort: UserSort }

export function filterUsers(users: AdminUser[], f: UserFilters, locale = 'fr'): AdminUser[] {
  const q = f.query.trim().toLowerCase();
  const kept = users.filter(
    (u) =>
      (!q || u.pseudo.toLowerCase().includes(q) || u.email.toLowerCase().includes(q)) &&
      (f.tier === 'all' || u.tier === f.tier) &&
      (f.status === 'all' || u.status === f.status),
  );
  const by: Record<UserSort, (a: AdminUser, b: AdminUser) => number> = {
    activity: (a, b) => b.lastSeenAt - a.lastSeenAt,
    joined: (a, b) => b.joinedAt - a.joinedAt,
    flags: (a, b) => b.flagsCount - a.flagsCount,
    pseudo: (a, b) => a.pseudo.localeCompare(b.pseudo, locale),
  };
  return [...kept].sort(by[f.sort]);
}

export interface UserTotals { total: number; byTier: Record<UserTier, number>; banned: number; inReview: number; officialRequests: number }
export function userTotals(users: AdminUser[]): UserTotals {
  const byTier: Record<UserTier, number> = { owner: 0, official: 0, contributor: 0, normal: 0 };
  let banned = 0;
  let inReview = 0;
  let officialRequests = 0;
  for (const u of users) {
    byTier[u.tier] += 1;
    if (u.status === 'banned') banned += 1;
    if (u.status === 'pending_review') inReview += 1;
    if (u.hasPendingVerification) officialRequests += 1;
  }
  return { total: users.length, byTier, banned, inReview, officialRequests };
}

export const clampTrustValue = (n: number) => Math.min(100, Math.max(0, Math.round(Number.isFinite(n) ? n : 0)));

export const BAN_DURATIONS: (number | null)[] = [null, 1, 3, 7, 30];
export const SANCTION_SCOPES = ['stream', 'party', 'post'] as const;
export type SanctionScope = (typeof SANCTION_SCOPES)[number];
export const SANCTION_HOURS: (number | null)[] = [1, 6, 24, 72, 168, 720, null];

export type { Sanction } from '../api';
export interface ActivityLine { source: 'queue' | 'report' | 'sanction' | 'log'; text: string; ts: number | null }

// The stored moderation lists are read as they were saved: any value, shown as text.
const text = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));

/** What this machine knows about one account: its posts in the local
 *  pre-publication queue, the local reports and sanctions naming it (the
 *  content moderation section's store, matched on the pseudo), and the local
 *  log's entries about it. */
export function localActivity(
  user: Pick<AdminUser, 'id' | 'pseudo'>,
  moderationStore: string | null,
  log: { target: string | null; kind: string; summary: string; ts: number }[],
): ActivityLine[] {
  let state: Record<string, unknown> = {};
  try {
    const parsed = moderationStore ? JSON.parse(moderationStore) : null;
    if (parsed && typeof parsed === 'object' && parsed.state && typeof parsed.state === 'object') state = parsed.state;
  } catch {
    state = {};
  }
  const who = user.pseudo.trim().toLowerCase();
  const rows = (k: string) => (Array.isArray(state[k]) ? (state[k] as unknown[]).filter((r): r is Record<string, unknown> => !!r && typeof r === 'object') : []);
  const named = (v: unknown) => typeof v === 'string' && v.trim().toLowerCase() === who;
  const out: ActivityLine[] = [];
  for (const q of rows('queue')) if (named(q.author)) out.push({ source: 'queue', text: `${text(q.status)} · ${text(q.excerpt)}`, ts: null });
  for (const r of rows('reports')) if (named(r.target)) out.push({ source: 'report', text: `${text(r.status)} · ${text(r.reason)}`, ts: null });
  for (const s of rows('sanctions')) if (named(s.target)) out.push({ source: 'sanction', text: `${text(s.kind)} · ${text(s.reason)}${s.active === true ? '' : ' (inactive)'}`, ts: null });
  for (const e of log) if (e.target === user.id) out.push({ source: 'log', text: `${e.kind} · ${e.summary}`, ts: e.ts });
  return out;
}
