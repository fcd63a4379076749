// Small readers of what game servers print, shared by the server panels:
// Quake-engine colour codes, the rows of an ETLegacy `status`, SteamIDs in
// their several forms, and a text passed to a remote shell as one argument.

/** Quake-engine colour codes: a caret and the character after it. */
export const stripColourCodes = (name: string) => name.replace(/\^./g, '');

/** One player row of an ETLegacy (ioquake3) `status`:
 *  `slot score ping name lastmsg address …`, the address an IPv4 (with its
 *  port), `bot` or `localhost`. Groups: slot, score, ping, name, lastmsg, address. */
export const ETL_STATUS_ROW = /^\s*(\d+)\s+(-?\d+)\s+(\d+)\s+(.+?)\s+(\d+)\s+(\d{1,3}(?:\.\d{1,3}){3}(?::\d{1,5})?|bot|localhost)(?:\s|$)/i;

const STEAM64_BASE = 76561197960265728n;

/** A SteamID as the 17-digit SteamID64, from that form, [U:1:n] or STEAM_x:y:z;
 *  null for anything else (bots, blanks). */
export function normalizeSteamId(raw: string | null | undefined): string | null {
  const text = (raw ?? '').trim();
  if (/^\d{17}$/.test(text)) return text;
  const bracketed = /^\[?U:1:(\d{1,10})\]?$/i.exec(text);
  if (bracketed) return (STEAM64_BASE + BigInt(bracketed[1])).toString();
  const legacy = /^STEAM_\d+:([01]):(\d{1,10})$/i.exec(text);
  if (legacy) return (STEAM64_BASE + 2n * BigInt(legacy[2]) + BigInt(legacy[1])).toString();
  return null;
}

export const isSteamId64 = (text: string | null | undefined) => !!text && /^\d{17}$/.test(text);

/** A text as one literal shell argument. */
export const shellQuote = (text: string) => `'${text.replace(/'/g, `'\\''`)}'`;
