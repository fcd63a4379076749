// Pure rules of the discover panel's "Jouer" tab: the game chips, the two
// sections and each card's action.
import { kindOf, type Party } from '../logic';

export const gameNameOf = (p: Party) => p.gameGroupName ?? p.gameSlug ?? null;

/** "Tous" first, then every game name present, sorted. */
export function gameChips(parties: readonly Party[]): string[] {
  const names = new Set<string>();
  for (const p of parties) {
    const name = gameNameOf(p);
    if (name) names.add(name);
  }
  return ['Tous', ...[...names].sort((a, b) => a.localeCompare(b, 'fr'))];
}

export type PlayAction = 'open' | 'full' | 'closed' | 'join';
export const PLAY_LABELS: Record<PlayAction, string> = { open: 'Ouvrir', full: 'Complet', closed: 'Fermé', join: 'Rejoindre' };

export function playAction(p: Party, viewerId: string | null): PlayAction {
  if (viewerId && p.hostUserId === viewerId) return 'open';
  if (p.status === 'full' || (p.capacity !== null && p.currentCount >= p.capacity)) return 'full';
  if (p.status === 'closed' || p.status === 'ended') return 'closed';
  return 'join';
}

export const typeLabel = (p: Party) => kindOf(p.partyType).label;

export function playSections(parties: readonly Party[], game: string): { mine: Party[]; open: Party[] } {
  const shown = game === 'Tous' ? parties : parties.filter((p) => gameNameOf(p) === game);
  return { mine: shown.filter((p) => p.visibility !== 'public'), open: shown.filter((p) => p.visibility === 'public') };
}
