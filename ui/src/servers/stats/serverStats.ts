// The server statistics block of an installed server: player counts read
// from the console every 10 s (a sparkline of the last 24), the uptime when
// the game tells it, and the version, compared for Minecraft with the newest
// release of the public version manifest.
import { tr } from '../../shell/i18n/tr';

export const SPARK_LENGTH = 24;
export const COUNT_EVERY_MS = 10_000;
export const VERSION_EVERY_MS = 5 * 60_000;
export const MANIFEST_TTL_MS = 30 * 60_000;

export type StatsGame = 'minecraft' | 'rust' | 'source' | 'other';

/** The family of a console game for this block. */
export function statsGame(game: string): StatsGame {
  if (game === 'minecraft') return 'minecraft';
  if (game === 'rust') return 'rust';
  if (game === 'cs2' || game === 'source' || game === 'other') return 'source';
  return 'other';
}

/** The command asking the player count. */
export const countCommand = (g: StatsGame) => (g === 'minecraft' ? 'list' : g === 'rust' ? 'serverinfo' : 'status');
/** The command asking the version. */
export const versionCommand = (g: StatsGame) => (g === 'minecraft' ? 'version' : g === 'rust' ? 'serverinfo' : 'Info');

export interface PlayerCount { players: number; max: number | null; bots: number | null; uptimeSeconds: number | null }

/** The player count of an answer, null when it holds none. */
export function parsePlayerCount(g: StatsGame, text: string): PlayerCount | null {
  if (g === 'minecraft') {
    const m = /There are (\d+)(?: of a max of |\s*\/\s*)(\d+) players/i.exec(text) ?? /(\d+)\s*\/\s*(\d+)/.exec(text);
    return m ? { players: Number(m[1]), max: Number(m[2]), bots: null, uptimeSeconds: null } : null;
  }
  if (g === 'rust') {
    try {
      const start = text.indexOf('{');
      const row = JSON.parse(text.slice(start, text.lastIndexOf('}') + 1)) as Record<string, unknown>;
      if (typeof row.Players !== 'number') return null;
      return {
        players: row.Players,
        max: typeof row.MaxPlayers === 'number' ? row.MaxPlayers : null,
        bots: null,
        uptimeSeconds: typeof row.Uptime === 'number' ? row.Uptime : null,
      };
    } catch {
      return null;
    }
  }
  // Source: "players : 3 humans, 2 bots (20/0 max) (not hibernating)"
  const m = /players\s*:\s*(\d+)\s+humans?(?:,\s*(\d+)\s+bots?)?\s*\((\d+)(?:\/\d+)?\s*max\)/i.exec(text);
  if (m) return { players: Number(m[1]), bots: m[2] === undefined ? 0 : Number(m[2]), max: Number(m[3]), uptimeSeconds: null };
  return null;
}

/** The history with one more count, keeping the last SPARK_LENGTH. */
export const pushCount = (history: readonly number[], n: number) => [...history, n].slice(-SPARK_LENGTH);

/** The SVG path of a sparkline over the history. */
export function sparkPath(history: readonly number[], width: number, height: number): string {
  if (history.length === 0) return '';
  const top = Math.max(1, ...history);
  const step = history.length > 1 ? width / (history.length - 1) : 0;
  return history.map((v, i) => `${i === 0 ? 'M' : 'L'}${(i * step).toFixed(1)},${(height - (v / top) * height).toFixed(1)}`).join(' ');
}

/** The version a `version`/`serverinfo`/`Info` answer names. */
export function parseVersion(g: StatsGame, text: string): string | null {
  if (g === 'minecraft') {
    const m = /(?:version|MC:?)\s*:?\s*(\d+\.\d+(?:\.\d+)?)/i.exec(text) ?? /\b(1\.\d+(?:\.\d+)?)\b/.exec(text);
    return m ? m[1] : null;
  }
  if (g === 'rust') {
    try {
      const row = JSON.parse(text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1)) as Record<string, unknown>;
      if (typeof row.Version === 'string' || typeof row.Version === 'number') return String(row.Version);
      if (typeof row.Protocol === 'string') return row.Protocol;
    } catch {
      // not JSON: fall through
    }
  }
  const m = /version\s*[:=]?\s*v?([\w.-]*\d[\w.-]*)/i.exec(text) ?? /\[v?(\d+(?:\.\d+)+)\]/.exec(text);
  return m ? m[1] : null;
}

export type Freshness = 'latest' | 'recent' | 'outdated';

/** Same version: latest; same major and minor with a patch behind by one or
 *  two: recent; anything else: outdated. */
export function freshness(current: string, newest: string): Freshness {
  if (current === newest) return 'latest';
  const parse = (v: string) => v.split('.').map((n) => Number(n));
  const [a, b] = [parse(current), parse(newest)];
  if (a.some(Number.isNaN) || b.some(Number.isNaN)) return 'outdated';
  if (a[0] === b[0] && a[1] === b[1]) {
    const behind = (b[2] ?? 0) - (a[2] ?? 0);
    if (behind === 0) return 'latest';
    if (behind >= 1 && behind <= 2) return 'recent';
  }
  return 'outdated';
}

export const FRESHNESS_TEXT: Record<Freshness, string> = { latest: 'À jour', recent: 'Récente', outdated: 'Obsolète' };

/** "3 j 4 h", "5 h 12 min", "7 min". */
export function uptimeText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const days = Math.floor(s / 86400);
  const hours = Math.floor((s % 86400) / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  if (days > 0) return tr('srvStats.uptimeDays', '{{days}} j {{hours}} h', { days, hours });
  if (hours > 0) return tr('srvStats.uptimeHours', '{{hours}} h {{minutes}} min', { hours, minutes });
  return tr('srvStats.minutes', '{{minutes}} min', { minutes });
}

// ---- the public version manifest ------------------------------------------------------

let manifestCache: { url: string; at: number; release: string } | null = null;

/** The newest Minecraft release of the manifest, read at most once per 30
 *  minutes. */
export async function newestMinecraftRelease(url: string, now = Date.now(), fetcher: typeof fetch = fetch): Promise<string> {
  if (manifestCache && manifestCache.url === url && now - manifestCache.at < MANIFEST_TTL_MS) return manifestCache.release;
  const response = await fetcher(url);
  if (!response.ok) throw new Error(tr('srvStats.manifestHttp', 'manifeste des versions : HTTP {{status}}', { status: response.status }));
  const body = (await response.json()) as { latest?: { release?: unknown } };
  const release = body?.latest?.release;
  if (typeof release !== 'string' || !release) throw new Error(tr('srvStats.manifestUnreadable', 'manifeste des versions illisible'));
  manifestCache = { url, at: now, release };
  return release;
}

/** Forgets the cached manifest (tests). */
export const clearManifestCache = () => { manifestCache = null; };
