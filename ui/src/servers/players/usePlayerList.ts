// The players panel's console link: one connection for the panel's life (the
// console's own session is reused when it is open), the game's player-list
// command now and every 5 seconds, and one reconnect-and-retry when the link
// was dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, sentText } from '../../shell/bridge';
import { listCommand } from '../rcon/games';
import { serverToolsApi } from '../tools/api';
import type { PartyRconConfig } from '../tools/types';
import { isConnectionLost } from './actions';
import { parsePlayers, playerGame, type PlayerRow } from './parse';
import { useScreenShown } from '../../shell/screenShown';

export const PLAYER_POLL_MS = 5000;

export interface PlayerList {
  rows: PlayerRow[];
  error: string | null;
  /** When the list was last read (ms since the epoch), null before the first answer. */
  updatedAt: number | null;
  refresh(): void;
  /** Sends one console command on the panel's link, reconnecting once when it was dropped. */
  send(command: string): Promise<string>;
}

export function usePlayerList(config: PartyRconConfig): PlayerList {
  const [rows, setRows] = useState<PlayerRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [updatedAt, setUpdatedAt] = useState<number | null>(null);
  const serverId = config.passwordKeychainKey;
  const game = playerGame(config.game);
  const connected = useRef<Promise<void> | null>(null);
  const running = useRef(false);
  const live = useRef(true);

  const connect = useCallback(async (force: boolean) => {
    if (!connected.current || force) {
      connected.current = (async () => {
        if (!force && (await serverToolsApi.rconIsConnected(serverId).catch(() => false)) === true) return;
        await serverToolsApi.rconConnect(serverId, config.host, config.port, config.game);
      })();
      connected.current.catch(() => { connected.current = null; });
    }
    return connected.current;
  }, [serverId, config.host, config.port, config.game]);

  const send = useCallback(async (command: string) => {
    await connect(false);
    try {
      return await serverToolsApi.rconSend(serverId, command);
    } catch (e) {
      if (!isConnectionLost(sentText(e))) throw e;
      await connect(true);
      return serverToolsApi.rconSend(serverId, command);
    }
  }, [connect, serverId]);

  const refresh = useCallback(() => {
    if (running.current) return;
    running.current = true;
    send(listCommand(game)).then(
      (reply) => {
        if (!live.current) return;
        setRows(parsePlayers(game, reply));
        setError(null);
        setUpdatedAt(Date.now());
      },
      (e) => { if (live.current) setError(errorText(e)); },
    ).finally(() => { running.current = false; });
  }, [send, game]);

  const shown = useScreenShown();
  useEffect(() => {
    if (!shown) return;
    live.current = true;
    connected.current = null;
    refresh();
    const timer = window.setInterval(refresh, PLAYER_POLL_MS);
    return () => {
      live.current = false;
      window.clearInterval(timer);
    };
  }, [refresh]);

  return { rows, error, updatedAt, refresh, send };
}
