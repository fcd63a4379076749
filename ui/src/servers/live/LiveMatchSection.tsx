// The live ETLegacy match of a server party: the map and roster from the
// console's `status` every 5 s, kills, teams and chat from the game log read
// over the file access every 3 s, and the match table with party ranks and
// divisions.
import { errorText } from '../../shell/bridge';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { Input } from '../../shell/kit';
import { RankBadge } from '../../parties/roles/RankBadge';
import { serverToolsApi } from '../tools/api';
import { RconRequired, rconReady } from '../tools/common';
import type { ServerCtx, TailChunk } from '../tools/types';
import { applyLines, emptyMatch, matchTable, parseStatus, playerKey, takeChunk, tailStart, teamName, type MatchStatus } from './etlegacy';
import { usePartyRanksByName } from './ranks';
import './live.css';
import { useScreenShown } from '../../shell/screenShown';

export const DEFAULT_LOG_PATH = 'legacy/games_mp.log';
const STATUS_EVERY_MS = 5000;
const LOG_EVERY_MS = 3000;

/** Runs `tick` now and every `ms`, never two at once, while `enabled`. */
function useGuardedPoll(tick: () => Promise<void>, ms: number, enabled: boolean, key: string) {
  const latest = useRef(tick);
  latest.current = tick;
  const shown = useScreenShown();
  useEffect(() => {
    if (!enabled || !shown) return undefined;
    let running = false;
    const run = async () => {
      if (running) return;
      running = true;
      try { await latest.current(); } finally { running = false; }
    };
    void run();
    const timer = setInterval(() => void run(), ms);
    return () => clearInterval(timer);
  }, [ms, enabled, key, shown]);
}

export function LiveMatchSection({ ctx }: { ctx: ServerCtx }) {
  if (!rconReady(ctx.rconConfig)) return <RconRequired ctx={ctx} />;
  return <LiveMatch ctx={ctx} />;
}

function LiveMatch({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const config = ctx.rconConfig!;
  const serverId = config.passwordKeychainKey;
  const [status, setStatus] = useState<MatchStatus | null>(null);
  const [statusError, setStatusError] = useState<string | null>(null);
  const [logPath, setLogPath] = useState(DEFAULT_LOG_PATH);
  const [match, setMatch] = useState(emptyMatch);
  const [logError, setLogError] = useState<string | null>(null);
  const ranks = usePartyRanksByName(ctx.party.id);
  const connected = useRef(false);
  const tail = useRef(tailStart());
  const alive = useRef(true);
  const connectionKey = `${serverId}|${config.host}|${config.port}|${config.game}`;

  useEffect(() => {
    alive.current = true;
    connected.current = false;
    return () => {
      alive.current = false;
      if (connected.current) void serverToolsApi.rconDisconnect(serverId).catch(() => undefined);
      connected.current = false;
    };
  }, [connectionKey, serverId]);

  const pollStatus = useCallback(async () => {
    const ask = async () => {
      if (!connected.current) {
        await serverToolsApi.rconConnect(serverId, config.host, config.port, config.game);
        connected.current = true;
      }
      return serverToolsApi.rconSend(serverId, 'status');
    };
    try {
      let text: string;
      try {
        text = await ask();
      } catch (e) {
        // A session dropped since the last poll (another panel closing the
        // console, a restarted server) is opened again once at once.
        if (!connected.current) throw e;
        connected.current = false;
        text = await ask();
      }
      if (!alive.current) return;
      setStatus(parseStatus(text));
      setStatusError(null);
    } catch (e) {
      connected.current = false;
      if (alive.current) setStatusError(errorText(e));
    }
  }, [serverId, config.host, config.port, config.game]);
  useGuardedPoll(pollStatus, STATUS_EVERY_MS, true, connectionKey);

  const readTail = useCallback(
    async (path: string, offset: number): Promise<TailChunk> => {
      if (ctx.access) return ctx.access.tail(path, offset);
      return serverToolsApi.sftpTailFile(ctx.party.id, path, offset);
    },
    [ctx.access, ctx.party.id],
  );
  const canReadLog = !!ctx.access || !!ctx.sftpConfig;

  useEffect(() => {
    tail.current = tailStart();
    setMatch(emptyMatch());
  }, [logPath]);

  const pollLog = useCallback(async () => {
    const path = logPath.trim();
    if (!path) return;
    try {
      const chunk = await readTail(path, tail.current.offset);
      if (!alive.current) return;
      const { lines, state } = takeChunk(tail.current, chunk);
      tail.current = state;
      if (lines.length) setMatch((m) => applyLines(m, lines));
      setLogError(null);
    } catch (e) {
      if (alive.current) setLogError(errorText(e));
    }
  }, [logPath, readTail]);
  useGuardedPoll(pollLog, LOG_EVERY_MS, canReadLog, `${logPath}|${canReadLog}`);

  const rows = matchTable(match.stats);
  const teamOfSlot = (slot: number) => teamName(match.teams[slot]);

  return (
    <div className="qzn-live" data-testid="live-match">
      <div className="qzn-srv-panel">
        <h5>{t('srvLive.title', 'Match en direct')}</h5>
        <div className="qzn-live-head">
          <span>{t('srvLive.map', 'Carte :')} <b data-testid="live-map">{status?.map || '—'}</b></span>
          <span className="qzn-srv-muted">{status ? t('srvLive.players', '{{n}} joueur(s)', { n: status.players.length }) : t('srvLive.reading', 'Lecture du statut…')}</span>
          {match.phase && <span className="qzn-srv-muted" data-phase={match.phase}>{t('srvLive.phase', 'Phase : {{phase}}', { phase: t(`srvLive.phases.${match.phase}`, match.phase) })}</span>}
        </div>
        {statusError && <p className="qzn-live-error" data-testid="live-status-error">{statusError}</p>}
        {status && status.players.length > 0 ? (
          <table className="qzn-live-table" data-testid="live-roster">
            <thead><tr><th>#</th><th>{t('srvLive.player', 'Joueur')}</th><th>{t('srvLive.team', 'Équipe')}</th><th>{t('srvLive.score', 'Score')}</th><th>{t('srvLive.ping', 'Ping')}</th></tr></thead>
            <tbody>
              {status.players.map((p) => (
                <tr key={p.slot}>
                  <td>{p.slot}</td>
                  <td><RankBadge rank={ranks.get(playerKey(p.name))} /> {p.name}</td>
                  <td>{teamOfSlot(p.slot)}</td>
                  <td>{p.score}</td>
                  <td>{p.ping}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : status ? <p className="qzn-srv-muted">{t('srvLive.noPlayer', 'Aucun joueur sur le serveur.')}</p> : null}
      </div>

      <div className="qzn-srv-panel">
        <h5>{t('srvLive.log', 'Journal de la partie')}</h5>
        {canReadLog ? (
          <label className="qzn-live-path">
            <span className="qzn-srv-muted">{t('srvLive.logFile', 'Fichier (relatif au dossier SFTP)')}</span>
            <Input value={logPath} onChange={(e) => setLogPath(e.target.value)} data-testid="live-log-path" />
          </label>
        ) : (
          <p className="qzn-srv-muted" data-testid="live-no-files">{t('srvLive.needFiles', "Configure l'accès SFTP (onglet FTP) pour suivre les kills et les équipes.")}</p>
        )}
        {logError && <p className="qzn-live-error" data-testid="live-log-error">{logError}</p>}
        <div className="qzn-live-cols">
          <section>
            <h6>{t('srvLive.feed', 'Fil des kills')}</h6>
            {match.feed.length === 0 ? (
              <p className="qzn-srv-muted">{t('srvLive.noKill', "Aucun kill pour l'instant.")}</p>
            ) : (
              <ol className="qzn-live-feed" data-testid="live-feed">
                {match.feed.map((k, i) => (
                  <li key={`${match.feed.length - i}`} className={k.suicide ? 'is-suicide' : ''}>
                    {k.suicide ? (
                      <Trans i18nKey="srvLive.suicide" defaults="<victim/> s'est suicidé" components={{ victim: <b>{k.victimName}</b> }} />
                    ) : (
                      <Trans i18nKey="srvLive.kill" defaults="<attacker/> a tué <victim/>" components={{ attacker: <b>{k.attackerName}</b>, victim: <b>{k.victimName}</b> }} />
                    )}
                    <span className="qzn-srv-muted"> ({k.weapon})</span>
                  </li>
                ))}
              </ol>
            )}
          </section>
          <section>
            <h6>{t('srvLive.chat', 'Chat')}</h6>
            {match.chat.length === 0 ? (
              <p className="qzn-srv-muted">{t('srvLive.noMessage', 'Aucun message.')}</p>
            ) : (
              <ul className="qzn-live-chat">
                {match.chat.map((c, i) => <li key={i}><b>{c.name}</b>{c.team ? ` ${t('srvLive.teamChat', '(équipe)')}` : ''} : {c.text}</li>)}
              </ul>
            )}
          </section>
        </div>
      </div>

      <div className="qzn-srv-panel">
        <h5>{t('srvLive.stats', 'Statistiques du match')}</h5>
        {rows.length === 0 ? (
          <p className="qzn-srv-muted">{t('srvLive.noStats', 'Pas encore de statistiques pour ce match.')}</p>
        ) : (
          <table className="qzn-live-table" data-testid="live-stats">
            <thead><tr><th>{t('srvLive.player', 'Joueur')}</th><th>{t('srvLive.kills', 'Kills')}</th><th>{t('srvLive.deaths', 'Morts')}</th><th>K/D</th><th>{t('srvLive.points', 'Points')}</th><th>{t('srvLive.rank', 'Rang')}</th></tr></thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.key} data-player={r.key}>
                  <td><RankBadge rank={ranks.get(r.key)} /> {r.name}</td>
                  <td>{r.kills}</td>
                  <td>{r.deaths}</td>
                  <td>{r.kd.toFixed(2)}</td>
                  <td>{r.points}</td>
                  <td><span className="qzn-grade" style={{ color: r.division.tier.color }} title={r.division.tier.blurb}>{r.division.label}</span></td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}
