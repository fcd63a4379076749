// The statistics section of a server party: the Minecraft leaderboard, the
// Counter-Strike 2 scoreboard or the Palworld rankings, by the server's game.
import { guessGame } from '../rcon/games';
import type { ServerCtx } from '../tools/types';
import { Cs2Scoreboard } from './Cs2Scoreboard';
import { McLeaderboard } from './McLeaderboard';
import { Slot } from '../../shell/slots';
import '../live/live.css';

declare module '../../shell/slots' {
  interface SlotProps {
    /** The statistics of a server party for a game another area reads (the
     *  tools area's Palworld rankings), by the game's id. */
    serverStats: { ctx: ServerCtx };
  }
}

export function StatsSection({ ctx }: { ctx: ServerCtx }) {
  const game = ctx.rconConfig?.game || guessGame(ctx.party.gameSlug);
  return (
    <div className="qzn-live" data-testid="stats-section">
      {game === 'minecraft' && <McLeaderboard ctx={ctx} />}
      {game === 'cs2' && <Cs2Scoreboard ctx={ctx} />}
      {game === 'palworld' && <Slot name="serverStats" id="palworld" props={{ ctx }} />}
    </div>
  );
}
