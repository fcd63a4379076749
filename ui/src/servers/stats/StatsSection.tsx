// The statistics section of a server party: the Minecraft leaderboard, the
// Counter-Strike 2 scoreboard or the Palworld rankings, by the server's game.
import { errorText } from '../../shell/bridge';
import { useEffect, useState } from 'react';
import { guessGame } from '../rcon/games';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import { Cs2Scoreboard } from './Cs2Scoreboard';
import { McLeaderboard } from './McLeaderboard';
import '../live/live.css';

export function StatsSection({ ctx }: { ctx: ServerCtx }) {
  const game = ctx.rconConfig?.game || guessGame(ctx.party.gameSlug);
  return (
    <div className="qzn-live" data-testid="stats-section">
      {game === 'minecraft' && <McLeaderboard ctx={ctx} />}
      {game === 'cs2' && <Cs2Scoreboard ctx={ctx} />}
      {game === 'palworld' && <PalworldStats ctx={ctx} />}
    </div>
  );
}

/** The Palworld rankings come from the world save, read over SFTP. */
function PalworldStats({ ctx }: { ctx: ServerCtx }) {
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const remote = ctx.party.partyType === 'dedicated' && !!ctx.sftpConfig;
  useEffect(() => {
    if (!remote) return undefined;
    let live = true;
    serverToolsApi.palworldWorldStatsSftp(ctx.party.id).then(
      () => { if (live) { setLoaded(true); setError(null); } },
      (e) => { if (live) setError(errorText(e)); },
    );
    return () => { live = false; };
  }, [remote, ctx.party.id]);
  return (
    <div className="qzn-srv-panel" data-testid="palworld-stats">
      <h5>Statistiques Palworld</h5>
      {!remote && <p className="qzn-srv-muted">Les statistiques lisent la sauvegarde du monde : configure d'abord l'accès SFTP (onglet FTP).</p>}
      {remote && !error && !loaded && <p className="qzn-srv-muted">Lecture de la sauvegarde du monde…</p>}
      {error && <p className="qzn-live-error" data-testid="palworld-stats-error">{error}</p>}
    </div>
  );
}
