// The two-player games: the network duels over the relay, by game slug, and
// the same games played by turns on one device, by catalogue id.
import type { Lazy, NetworkGameProps, SoloGameProps } from '../contracts';

export const NETWORK_GAMES: Record<string, Lazy<NetworkGameProps>> = {};
export const HOT_SEAT_GAMES: Record<string, Lazy<SoloGameProps>> = {};
