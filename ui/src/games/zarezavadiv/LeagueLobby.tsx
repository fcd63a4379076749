// The league lobby: the room lobby's menu and room view, worded for leagues.
// A league is created and joined with a club name; the room is polled every
// 2 s until the season runs, which is reported once with the league id.
// Closing the lobby leaves nothing: a club, once created, stays, and the
// menu lists the leagues joined here to come back to their club.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import { kopaApi, type KopaClub, type KopaLobby } from '../api';
import { gameById } from '../catalogue';
import { normalizeCode, MIN_CODE_LENGTH } from '../hub/logic';
import { LOBBY_POLL_MS, MenuChoice } from '../rooms/RoomLobby';
import { failureText, initialOf, useTicker, useViewClose } from '../rooms/lifecycle';
import { KOPA_GAME, MAX_CLUBS, MAX_NAME, MIN_CLUBS, longEnough, myLeagues, rememberLeague } from './format';
import '../rooms/rooms.css';
import './kopa.css';

type Phase = 'menu' | 'create' | 'code' | 'random' | 'room' | 'started';
const COPIED_MS = 1500;

export function LeagueLobby({ onClose, onStart }: { onClose: () => void; onStart: (leagueId: number) => void }) {
  const { t } = useTranslation();
  const game = gameById(KOPA_GAME);
  const [phase, setPhase] = useState<Phase>('menu');
  const [leagueName, setLeagueName] = useState('');
  const [clubName, setClubName] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [lobby, setLobby] = useState<KopaLobby | null>(null);
  const [copied, setCopied] = useState(false);
  const [mine] = useState(myLeagues);
  const lobbyRef = useRef<KopaLobby | null>(null);
  lobbyRef.current = lobby;
  const started = useRef(false);
  const view = useViewClose(() => false, async () => undefined);

  const reportStart = (leagueId: number) => {
    if (started.current) return;
    started.current = true;
    setPhase('started');
    onStart(leagueId);
  };

  useTicker(
    LOBBY_POLL_MS,
    async () => {
      const id = lobbyRef.current?.league.id;
      if (id === undefined || started.current) return;
      const reply = await kopaApi.lobby(id);
      if (!view.isOpen() || started.current) return;
      setLobby(reply);
      if (reply.league.status === 'running') reportStart(reply.league.id || id);
    },
    { enabled: phase === 'room', atOnce: false },
  );

  useEffect(() => {
    if (!copied) return;
    const id = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(id);
  }, [copied]);

  const go = (next: Phase) => {
    setError(null);
    setPhase(next);
  };

  /** Runs a join (after a check), then opens the joined league's room. */
  const enter = async (check: string | null, join: () => Promise<{ club: KopaClub; leagueName?: string }>, fallback: string) => {
    if (busy) return;
    if (check) return setError(t(check));
    setBusy(true);
    setError(null);
    try {
      const { club, leagueName: knownName = '' } = await join();
      // The club exists from here on: the league is listed even if the room cannot be read.
      rememberLeague({ leagueId: club.leagueId, name: knownName, club: club.name });
      const reply = await kopaApi.lobby(club.leagueId);
      if (!view.isOpen()) return;
      rememberLeague({ leagueId: club.leagueId, name: reply.league.name, club: club.name });
      setLobby(reply);
      setPhase('room');
      if (reply.league.status === 'running') reportStart(reply.league.id || club.leagueId);
    } catch (e) {
      if (view.isOpen()) setError(failureText(e, t(fallback)));
    } finally {
      if (view.isOpen()) setBusy(false);
    }
  };
  const submit = () => {
    const club = clubName.trim();
    if (phase === 'create') {
      const name = leagueName.trim();
      const ok = longEnough(name) && longEnough(club);
      void enter(ok ? null : 'kopa.lobby.createCheck', async () => {
        const league = await kopaApi.createLeague(name, MAX_CLUBS);
        return { club: { ...(await kopaApi.joinLeague(league.code, club)), leagueId: league.id }, leagueName: league.name };
      }, 'kopa.lobby.createFailed');
    } else if (phase === 'code') {
      const c = normalizeCode(code);
      const ok = c.length >= MIN_CODE_LENGTH && longEnough(club);
      void enter(ok ? null : 'kopa.lobby.codeCheck', async () => ({ club: await kopaApi.joinLeague(c, club) }), 'kopa.lobby.joinFailed');
    } else if (phase === 'random') {
      void enter(longEnough(club) ? null : 'kopa.lobby.randomCheck', async () => ({ club: await kopaApi.joinRandom(club) }), 'kopa.lobby.randomFailed');
    }
  };
  const start = async () => {
    const id = lobby?.league.id;
    if (id === undefined || busy) return;
    setBusy(true);
    setError(null);
    try {
      const r = await kopaApi.startSeason(id);
      if (view.isOpen()) reportStart(r.league.id || id);
    } catch (e) {
      if (view.isOpen()) setError(failureText(e, t('kopa.lobby.startFailed')));
    } finally {
      if (view.isOpen()) setBusy(false);
    }
  };

  if (phase === 'started') return null;

  const onEnter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') submit();
  };
  const clubField = (
    <label>
      {t('kopa.lobby.clubName')}
      <input data-testid="kopa-club-name" value={clubName} maxLength={MAX_NAME} placeholder={t('kopa.lobby.clubPlaceholder')}
        onChange={(e) => setClubName(e.target.value)} onKeyDown={onEnter} />
    </label>
  );
  const formActions = (label: string) => (
    <div className="qzn-room-actions">
      <Button variant="secondary" data-testid="kopa-back" onClick={() => go('menu')}>{t('rooms.lobby.back')}</Button>
      <Button data-testid="kopa-submit" disabled={busy} onClick={submit}>{t(label)}</Button>
    </div>
  );

  let body;
  if (phase === 'room' && lobby) {
    const { league, clubs } = lobby;
    const enough = league.clubCount >= MIN_CLUBS;
    body = (
      <div className="qzn-room-view" data-testid="kopa-room" data-league-id={league.id} data-status={league.status}>
        <h3 className="qzn-kopa-league-name">{league.name}</h3>
        <p className="qzn-muted">{t('rooms.lobby.share')}</p>
        <div className="qzn-room-actions">
          <span className="qzn-room-code" data-testid="kopa-room-code">{league.code}</span>
          <Button variant="secondary" size="sm" data-testid="kopa-room-copy" title={t('rooms.lobby.copy')}
            onClick={() => void navigator.clipboard?.writeText(league.code).then(() => setCopied(true), () => undefined)}>
            {t('rooms.lobby.copy')}
          </Button>
          {copied && <span aria-live="polite">✓</span>}
        </div>
        <h4 className="qzn-rooms-heading">
          {t('kopa.lobby.clubs')} <span data-testid="kopa-club-count">{`${league.clubCount}/${league.maxClubs}`}</span>
        </h4>
        <div className="qzn-rooms-members">
          <ul>
            {clubs.map((c) => (
              <li key={c.id} className="qzn-rooms-member" data-testid="kopa-room-club" data-me={c.isMe ? 'true' : undefined}
                data-host={c.userId === league.hostUser ? 'true' : undefined}>
                <span className="qzn-rooms-initial" aria-hidden>{initialOf(c.manager || c.name)}</span>
                <span><strong>{c.name}</strong> · {c.manager}</span>
                {c.isMe && <small className="qzn-kopa-me">{t('kopa.lobby.you')}</small>}
                {c.userId === league.hostUser && <small className="qzn-rooms-host">{t('rooms.lobby.host')}</small>}
              </li>
            ))}
          </ul>
        </div>
        <div className="qzn-room-actions">
          <Button variant="secondary" onClick={onClose}>{t('kopa.lobby.close')}</Button>
          {league.isHost ? (
            <Button data-testid="kopa-start" disabled={busy || !enough} onClick={() => void start()}>
              {enough ? t('kopa.lobby.start') : t('kopa.lobby.waitFor', { n: MIN_CLUBS })}
            </Button>
          ) : (
            <p className="qzn-muted">{t('rooms.lobby.waitingHost')}</p>
          )}
        </div>
      </div>
    );
  } else if (phase === 'create') {
    body = (
      <div className="qzn-room-view">
        <label>
          {t('kopa.lobby.leagueName')}
          <input data-testid="kopa-league-name" value={leagueName} maxLength={MAX_NAME} placeholder={t('kopa.lobby.leaguePlaceholder')} autoFocus
            onChange={(e) => setLeagueName(e.target.value)} onKeyDown={onEnter} />
        </label>
        {clubField}
        {formActions('kopa.lobby.submitCreate')}
      </div>
    );
  } else if (phase === 'code') {
    body = (
      <div className="qzn-room-view">
        <label>
          {t('kopa.lobby.codeLabel')}
          <input data-testid="kopa-code" value={code} placeholder={'ABC123'} autoFocus onChange={(e) => setCode(normalizeCode(e.target.value))} onKeyDown={onEnter} />
        </label>
        {clubField}
        {formActions('kopa.lobby.submitJoin')}
      </div>
    );
  } else if (phase === 'random') {
    body = (
      <div className="qzn-room-view">
        <p className="qzn-muted">{t('kopa.lobby.randomText')}</p>
        {clubField}
        {formActions('kopa.lobby.submitJoin')}
      </div>
    );
  } else {
    body = (
      <div className="qzn-room-menu">
        <MenuChoice testId="kopa-menu-create" label={t('kopa.lobby.create')} hint={t('kopa.lobby.createHint')} disabled={busy} onClick={() => go('create')} />
        <MenuChoice testId="kopa-menu-random" label={t('kopa.lobby.random')} hint={t('kopa.lobby.randomHint')} disabled={busy} onClick={() => go('random')} />
        <MenuChoice testId="kopa-menu-code" label={t('kopa.lobby.code')} hint={t('kopa.lobby.codeHint')} disabled={busy} onClick={() => go('code')} />
        {mine.length > 0 && (
          <>
            <h4 className="qzn-rooms-heading">{t('kopa.lobby.myLeagues')}</h4>
            <ul className="qzn-kopa-my-leagues">
              {mine.map((l) => (
                <li key={l.leagueId}>
                  <button type="button" className="qzn-rooms-pick" data-testid="kopa-my-league" data-league-id={l.leagueId} onClick={() => reportStart(l.leagueId)}>
                    {l.name ? t('kopa.lobby.myLeague', { league: l.name, club: l.club }) : l.club}
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
      </div>
    );
  }

  const title = t('rooms.lobby.title', { game: game ? `${game.emoji} ${game.title}` : KOPA_GAME });
  const description = `${t('kopa.range', { min: MIN_CLUBS, max: MAX_CLUBS })} · ${t('kopa.pitch')}`;
  return (
    <Dialog open onClose={onClose} title={title} description={description} size="md">
      <div className="qzn-room qzn-rooms" data-testid="kopa-lobby">
        {error && <p className="qzn-room-error" role="alert" data-testid="kopa-lobby-error">{error}</p>}
        {body}
      </div>
    </Dialog>
  );
}
