// What every solo game receives from its player frame: the common contract,
// plus the difficulty tier and whether the run ended by clearing it.
import type { SoloGameProps } from '../../contracts';

export interface TieredGameProps extends SoloGameProps {
  /** The difficulty tier, from 1 (the first when absent). */
  tier?: number;
  /** Called once at the end; `tierCleared` when the run cleared its tier. */
  onGameOver: (finalScore: number, tierCleared?: boolean) => void;
}

/** A random source answering in [0, 1), injectable for tests. */
export type Rng = () => number;

/** A whole number drawn uniformly in [0, n). */
export const pick = (rng: Rng, n: number): number => Math.min(n - 1, Math.floor(rng() * n));

/** The array shuffled uniformly (Fisher–Yates), as a new array. */
export function shuffle<T>(items: readonly T[], rng: Rng): T[] {
  const out = items.slice();
  for (let i = out.length - 1; i > 0; i--) {
    const j = pick(rng, i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export const tierOf = (tier: number | undefined): number => (tier && tier >= 1 ? Math.floor(tier) : 1);
