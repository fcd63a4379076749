// The game handles the user's profile keeps (the handles of Settings › Jeux).
// The social area, whose profile they belong to, serves them from its
// index.ts, so the settings never import it.
import type { GameLink } from '../generated/social.records';

export interface ProfileGames {
  list(): Promise<GameLink[]>;
  save(games: GameLink[]): Promise<unknown>;
}

const unserved = () => Promise.reject(new Error('No area serves the profile games'));
let served: ProfileGames = { list: unserved, save: unserved };

/** Serves the profile's game handles with `games`. */
export function registerProfileGames(games: ProfileGames) {
  served = games;
}

/** The profile's game handles; their calls fail while no area serves them. */
export const profileGames = () => served;
