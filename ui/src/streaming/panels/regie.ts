// What the control room shows: the audience grouped by role, the duration
// and the upload figures.
export interface Viewer { id: string; username: string; avatar: string | null; usernameStyle: string | null; userId?: string | number | null }
export interface ViewerGroups { moderators: Viewer[]; followers: Viewer[]; spectators: Viewer[] }

const lower = (s: string) => s.trim().toLowerCase();

/** The viewers of the last list, as moderators, followers and the others. */
export function groupViewers(viewers: readonly Viewer[], moderatorNames: readonly string[], followerNames: readonly string[]): ViewerGroups {
  const mods = new Set(moderatorNames.map(lower));
  const followers = new Set(followerNames.map(lower));
  const out: ViewerGroups = { moderators: [], followers: [], spectators: [] };
  for (const v of viewers) {
    const name = lower(v.username);
    if (mods.has(name)) out.moderators.push(v);
    else if (followers.has(name)) out.followers.push(v);
    else out.spectators.push(v);
  }
  return out;
}

/** The viewers of a "viewers-list" event, bad entries left out. */
export function viewersFrom(payload: unknown): Viewer[] {
  const list = payload && typeof payload === 'object' ? (payload as { viewers?: unknown }).viewers : null;
  if (!Array.isArray(list)) return [];
  return list.flatMap((v) => {
    if (!v || typeof v !== 'object') return [];
    const r = v as Record<string, unknown>;
    if (r.id === undefined || r.id === null) return [];
    const userId = typeof r.userId === 'number' || typeof r.userId === 'string' ? r.userId : null;
    return [{ id: String(r.id), username: typeof r.username === 'string' ? r.username : '', avatar: typeof r.avatar === 'string' ? r.avatar : null, usernameStyle: typeof r.usernameStyle === 'string' ? r.usernameStyle : null, userId }];
  });
}

/** mm:ss, with the hours in front past an hour. */
export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const mmss = `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
  return h > 0 ? `${h}:${mmss}` : mmss;
}

/** kb/s, or Mb/s above 1000. */
export const formatRate = (kbps: number) => (kbps > 1000 ? `${(kbps / 1000).toFixed(1)} Mb/s` : `${Math.round(kbps)} kb/s`);
