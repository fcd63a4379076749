// The back end's dates as the page reads them, shared by every area that
// shows one.

/** Reads a back-end date: "YYYY-MM-DD HH:MM:SS" is UTC like every DATETIME
 *  the back end returns; anything unreadable counts as now. */
export function parseServerTime(v: unknown, now = Date.now()): number {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v !== 'string' || !v.trim()) return now;
  const s = v.trim();
  const iso = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2}(\.\d+)?)?$/.test(s) ? `${s.replace(' ', 'T')}Z` : s;
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : now;
}
