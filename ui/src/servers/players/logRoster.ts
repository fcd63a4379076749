// The roster a Counter-Strike 2 container writes in its game log, read every
// 5 seconds and merged into the console's player rows: team and SteamID come
// from the log, ping, time and address from the console.
import { useCallback, useEffect, useRef, useState } from 'react';
import { usePolling } from '../../shell/usePolling';
import { gameLogFolder, gameLogScript, LOG_EXEC_TIMEOUT, parseGameLog, type RosterPlayer } from '../files/gameLog';
import { useInstallState } from '../installed/record';
import type { ServerCtx } from '../tools/types';
import { normalizeSteamId, type PlayerRow } from './parse';

export const LOG_ROSTER_EVERY_MS = 5000;
const LOG_LINES = 800;

/** The console rows with the log's team and SteamID for the same userid. */
export function mergeLogRoster(rows: readonly PlayerRow[], roster: ReadonlyMap<string, RosterPlayer> | null): PlayerRow[] {
  if (!roster || roster.size === 0) return [...rows];
  return rows.map((r) => {
    const p = roster.get(r.identifier);
    if (!p) return r;
    return { ...r, team: p.team || r.team, steamId: (p.steamId ? normalizeSteamId(p.steamId) : null) ?? r.steamId };
  });
}

/** The game-log roster of the party's recorded Counter-Strike 2 container, or null. */
export function useLogRoster(ctx: ServerCtx, game: string): Map<string, RosterPlayer> | null {
  const { state, preset } = useInstallState(ctx.party.id);
  const access = ctx.access;
  const folder = game === 'cs2' && preset?.game === 'cs2' && preset.method === 'docker' ? gameLogFolder('cs2', state?.vars.data_dir, access?.basePath ?? '/') : null;
  const [roster, setRoster] = useState<Map<string, RosterPlayer> | null>(null);
  const busy = useRef(false);
  const read = useCallback(async () => {
    if (!access || !folder || busy.current) return;
    busy.current = true;
    try {
      const r = await access.exec(gameLogScript(folder, LOG_LINES), LOG_EXEC_TIMEOUT);
      if (r.exitCode === 0) setRoster(parseGameLog(r.stdout).roster);
    } catch {
      /* the console rows stay as they are */
    } finally {
      busy.current = false;
    }
  }, [access, folder]);
  useEffect(() => {
    setRoster(null);
    void read();
  }, [read]);
  usePolling(read, LOG_ROSTER_EVERY_MS, !!access && !!folder);
  return roster;
}
