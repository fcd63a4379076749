// The server audit trail's filters: the ids must be whole numbers before the
// server is asked at all.
export interface AuditFilterForm { action: string; actorId: string; targetUser: string }
export interface AuditFilter { action: string | null; actorId: number | null; targetUser: number | null; limit: number }
export type AuditFilterResult = { ok: true; filter: AuditFilter } | { ok: false; error: 'actorNotInt' | 'targetNotInt' };

export const AUDIT_LIMIT = 100;
const INT32_MAX = 2147483647;

function intOrNull(v: string): number | null | undefined {
  const s = v.trim();
  if (s === '') return null;
  if (!/^-?\d+$/.test(s)) return undefined;
  const n = Number(s);
  return Math.abs(n) <= INT32_MAX ? n : undefined;
}

export function parseAuditFilter(f: AuditFilterForm): AuditFilterResult {
  const actorId = intOrNull(f.actorId);
  if (actorId === undefined) return { ok: false, error: 'actorNotInt' };
  const targetUser = intOrNull(f.targetUser);
  if (targetUser === undefined) return { ok: false, error: 'targetNotInt' };
  const action = f.action.trim();
  return { ok: true, filter: { action: action === '' ? null : action, actorId, targetUser, limit: AUDIT_LIMIT } };
}
