// The game handles of Settings › Jeux: one per provider, the Steam field
// reduced from a pasted profile address, the account picked from a launcher
// scan, the public profile page of each handle and the scan's summary line.
import type { GameLink } from '../../generated/social.records';
import type { GameAccount, InstalledGame } from '../../generated/tools.records';

export type HandleProvider = 'steam' | 'minecraft' | 'battlenet' | 'ea' | 'lol' | 'xbox' | 'psn';

export const HANDLE_PROVIDERS: { id: HandleProvider; label: string; hint: string }[] = [
  { id: 'steam', label: 'Steam', hint: 'SteamID64, pseudo ou URL du profil' },
  { id: 'minecraft', label: 'Minecraft', hint: 'Pseudo' },
  { id: 'battlenet', label: 'Battle.net', hint: 'Pseudo#1234' },
  { id: 'ea', label: 'EA', hint: 'Pseudo' },
  { id: 'lol', label: 'League of Legends', hint: 'Pseudo#EUW' },
  { id: 'xbox', label: 'Xbox', hint: 'Gamertag' },
  { id: 'psn', label: 'PlayStation', hint: 'PSN ID' },
];

export type Handles = Record<HandleProvider, string>;

export const emptyHandles = (): Handles => ({ steam: '', minecraft: '', battlenet: '', ea: '', lol: '', xbox: '', psn: '' });

/** The saved list read back into one field per provider; unknown providers
 *  are skipped. */
export function handlesFromRows(rows: GameLink[]): Handles {
  const out = emptyHandles();
  for (const r of rows) if (r.provider in out) out[r.provider as HandleProvider] = r.handle;
  return out;
}

/** The list to save, in provider order, without the empty fields. */
export const handlesToRows = (h: Handles) =>
  HANDLE_PROVIDERS.map((p) => ({ provider: p.id, handle: h[p.id].trim() })).filter((r) => r.handle !== '');

export const isSteamId64 = (v: string) => /^\d{17}$/.test(v);

/** The Steam field as the resolver needs it: the id or vanity name of a
 *  pasted profile address, otherwise the trimmed text. */
export function reduceSteamHandle(value: string): string {
  const v = value.trim();
  const m = /\/(profiles|id)\/([^/?#\s]+)/i.exec(v);
  return m ? decodeURIComponent(m[2]) : v;
}

/** The first Steam account with a 17-digit id, else the first one with a
 *  display name; null when the scan found neither. */
export function chooseSteamAccount(rows: GameAccount[]): { value: string; id: string; name: string } | null {
  const steam = rows.filter((r) => r.provider === 'steam').map((r) => ({ id: r.account_id.trim(), name: r.display_name.trim() }));
  const withId = steam.find((a) => isSteamId64(a.id));
  if (withId) return { value: withId.id, id: withId.id, name: withId.name || withId.id };
  const named = steam.find((a) => a.name !== '');
  return named ? { value: named.name, id: named.id, name: named.name } : null;
}

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
const site = (key: string, fallback: string) => (env[key] || fallback).replace(/\/+$/, '');
const SITES = {
  steam: site('VITE_QZN_PROFILE_STEAM', 'https://steamcommunity.com'),
  minecraft: site('VITE_QZN_PROFILE_MINECRAFT', 'https://namemc.com/profile'),
  battlenet: site('VITE_QZN_PROFILE_BATTLENET', 'https://overwatch.blizzard.com/fr-fr/career'),
  xbox: site('VITE_QZN_PROFILE_XBOX', 'https://www.xbox.com/fr-FR/play/user'),
  psn: site('VITE_QZN_PROFILE_PSN', 'https://psnprofiles.com'),
  lol: site('VITE_QZN_PROFILE_LOL', 'https://www.op.gg/summoners'),
};

/** The public profile page of a handle, or null (EA, empty or unusable). */
export function profileUrl(provider: HandleProvider, handle: string): string | null {
  const h = handle.trim();
  if (!h) return null;
  const enc = encodeURIComponent;
  switch (provider) {
    case 'steam': {
      const v = reduceSteamHandle(h);
      return isSteamId64(v) ? `${SITES.steam}/profiles/${v}` : `${SITES.steam}/id/${enc(v)}`;
    }
    case 'minecraft':
      return `${SITES.minecraft}/${enc(h)}`;
    case 'battlenet':
      return `${SITES.battlenet}/${enc(h.replace('#', '-'))}`;
    case 'xbox':
      return `${SITES.xbox}/${enc(h)}`;
    case 'psn':
      return `${SITES.psn}/${enc(h)}`;
    case 'lol': {
      const i = h.indexOf('#');
      if (i <= 0 || i === h.length - 1) return null;
      return `${SITES.lol}/${enc(h.slice(i + 1).toLowerCase())}/${enc(h.slice(0, i))}`;
    }
    default:
      return null;
  }
}

const LAUNCHERS: Record<string, string> = {
  steam: 'Steam', epic: 'Epic', battlenet: 'Battle.net', gog: 'GOG', riot: 'Riot', xbox: 'Xbox', psn: 'PlayStation',
};

/** Games counted per launcher in the order met: total and "n Launcher"
 *  parts joined by middle dots. */
export function scanSummary(rows: InstalledGame[]): { count: number; parts: string } {
  const counts = new Map<string, number>();
  for (const r of rows) {
    const p = r.provider || '?';
    counts.set(p, (counts.get(p) ?? 0) + 1);
  }
  const parts = [...counts].map(([p, n]) => `${n} ${LAUNCHERS[p] ?? p}`).join(' · ');
  return { count: rows.length, parts };
}
