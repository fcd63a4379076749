// The usual server port of a party's game, proposed with the tunnel's address
// when a local server party is created. The servers area, whose install
// catalogue knows the ports, serves it from its index.ts, so the creation
// dialog never imports it.
type GamePort = (gameSlug: string) => number;

// Minecraft's usual port while no area serves the catalogue's.
let served: GamePort = () => 25565;

/** Serves the usual server port of a game slug with `port`. */
export function registerGamePort(port: GamePort) {
  served = port;
}

/** The usual server port of the game `gameSlug`. */
export const gamePortOf = (gameSlug: string) => served(gameSlug);
