// The console games: labels, default ports, player-list commands, and the
// game a party's slug suggests.

export type RconGame = 'cs2' | 'source' | 'minecraft' | 'rust' | 'etlegacy' | 'palworld' | 'other';

export interface RconGameInfo { value: RconGame; label: string; port: number; listCommand: string }

export const RCON_GAMES: readonly RconGameInfo[] = [
  { value: 'cs2', label: 'CS2 / Source', port: 27015, listCommand: 'status' },
  { value: 'source', label: 'Autre Source Engine', port: 27015, listCommand: 'status' },
  { value: 'minecraft', label: 'Minecraft (RCON)', port: 25575, listCommand: 'list' },
  { value: 'rust', label: 'Rust', port: 28016, listCommand: 'playerlist' },
  { value: 'etlegacy', label: 'ETLegacy / Wolfenstein ET (UDP)', port: 27960, listCommand: 'status' },
  { value: 'palworld', label: 'Palworld', port: 25575, listCommand: 'ShowPlayers' },
  { value: 'other', label: 'Autre (Source RCON)', port: 27015, listCommand: 'status' },
];

export const gameInfo = (game: string): RconGameInfo => RCON_GAMES.find((g) => g.value === game) ?? RCON_GAMES[RCON_GAMES.length - 1];
export const defaultPort = (game: string) => gameInfo(game).port;
export const listCommand = (game: string) => gameInfo(game).listCommand;

/** The console game a party's game slug suggests; cs2 without a slug. */
export function guessGame(slug: string | null | undefined): RconGame {
  const s = (slug ?? '').trim().toLowerCase();
  if (!s) return 'cs2';
  if (/etl|legacy|wolfen|enemyterritory/.test(s) || s === 'et') return 'etlegacy';
  if (/cs|csgo|cs2/.test(s)) return 'cs2';
  if (/mine|mc/.test(s)) return 'minecraft';
  if (s.includes('rust')) return 'rust';
  if (s.includes('pal')) return 'palworld';
  if (/source|tf2|gmod|l4d/.test(s)) return 'source';
  return 'other';
}
