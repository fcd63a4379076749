// The statistics block of an installed server: players now (and a sparkline
// of the last 24 counts), uptime when the game tells it, and the version,
// compared for Minecraft with the newest release.
import { errorText } from '../../shell/bridge';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { serverToolsApi } from '../tools/api';
import type { PartyRconConfig } from '../tools/types';
import { statsConfig } from './config';
import {
  COUNT_EVERY_MS, countCommand, freshness, FRESHNESS_TEXT, newestMinecraftRelease, parsePlayerCount, parseVersion, pushCount, sparkPath, statsGame, uptimeText, VERSION_EVERY_MS,
  type Freshness, type PlayerCount,
  versionCommand,
} from './serverStats';
import { useScreenShown } from '../../shell/screenShown';

export function ServerStatsBlock({ config }: { config: PartyRconConfig }) {
  const { t } = useTranslation();
  const game = statsGame(config.game);
  const serverId = config.passwordKeychainKey;
  const [count, setCount] = useState<PlayerCount | null>(null);
  const [history, setHistory] = useState<number[]>([]);
  const [version, setVersion] = useState<string | null>(null);
  const [fresh, setFresh] = useState<Freshness | null>(null);
  const [error, setError] = useState<string | null>(null);

  const connected = useRef(false);
  const countBusy = useRef(false);
  const versionBusy = useRef(false);
  // The connection and the history stay while the screen is hidden; the reads wait.
  const shown = useRef(true);
  shown.current = useScreenShown();

  useEffect(() => {
    let live = true;
    connected.current = false;
    setHistory([]);
    const send = async (command: string) => {
      if (!connected.current) {
        await serverToolsApi.rconConnect(serverId, config.host, config.port, config.game);
        connected.current = true;
      }
      try {
        return await serverToolsApi.rconSend(serverId, command);
      } catch (e) {
        connected.current = false;
        throw e;
      }
    };
    const pollCount = async () => {
      if (countBusy.current || !shown.current) return;
      countBusy.current = true;
      try {
        const parsed = parsePlayerCount(game, await send(countCommand(game)));
        if (!live) return;
        if (parsed) {
          setCount(parsed);
          setHistory((h) => pushCount(h, parsed.players));
        }
        setError(null);
      } catch (e) {
        if (live) setError(errorText(e));
      } finally {
        countBusy.current = false;
      }
    };
    const pollVersion = async () => {
      if (versionBusy.current || !shown.current) return;
      versionBusy.current = true;
      try {
        const v = parseVersion(game, await send(versionCommand(game)));
        if (!live) return;
        setVersion(v);
        if (v && game === 'minecraft') {
          const newest = await newestMinecraftRelease(statsConfig().minecraftVersionManifest);
          if (live) setFresh(freshness(v, newest));
        }
      } catch (e) {
        if (live) setError(errorText(e));
      } finally {
        versionBusy.current = false;
      }
    };
    void pollCount().then(pollVersion);
    const counts = setInterval(() => void pollCount(), COUNT_EVERY_MS);
    const versions = setInterval(() => void pollVersion(), VERSION_EVERY_MS);
    return () => {
      live = false;
      clearInterval(counts);
      clearInterval(versions);
      if (connected.current) void serverToolsApi.rconDisconnect(serverId).catch(() => undefined);
    };
  }, [serverId, config.host, config.port, config.game, game]);

  return (
    <div className="qzn-srv-panel" data-testid="server-stats-block">
      <h5>{t('srvStats.title', 'Statistiques du serveur')}</h5>
      <div className="qzn-live-head">
        <span data-testid="server-stats-players">
          {t('srvStats.players', 'Joueurs :')} <b>{count ? count.players : '—'}</b>{count?.max ? ` / ${count.max}` : ''}{count?.bots ? ` ${t('srvStats.bots', '(+{{n}} bots)', { n: count.bots })}` : ''}
        </span>
        {count?.uptimeSeconds !== null && count?.uptimeSeconds !== undefined && <span>{t('srvStats.upFor', 'En ligne depuis {{time}}', { time: uptimeText(count.uptimeSeconds) })}</span>}
        {version && (
          <span data-testid="server-stats-version">
            {t('srvStats.version', 'Version {{version}}', { version })}
            {fresh && <b className={`qzn-fresh-${fresh}`}> · {t(`srvStats.freshness.${fresh}`, FRESHNESS_TEXT[fresh])}</b>}
          </span>
        )}
      </div>
      {history.length > 1 && (
        <svg width="160" height="32" viewBox="0 0 160 32" aria-label={t('srvStats.spark', 'Joueurs sur les dernières mesures')} className="qzn-spark">
          <path d={sparkPath(history, 160, 30)} fill="none" stroke="currentColor" strokeWidth="1.5" transform="translate(0,1)" />
        </svg>
      )}
      {error && <p className="qzn-live-error">{error}</p>}
    </div>
  );
}
