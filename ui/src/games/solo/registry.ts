// The solo games by catalogue id, each loaded on first use.
import type { Lazy, SoloGameProps } from '../contracts';

export const SOLO_GAMES: Record<string, Lazy<SoloGameProps>> = {};
