// The lobby every room game shares: create a room, join one at random or by
// its code, then wait in the room (polled every 2 s) until the host starts.
// The start is reported once; a game that plays in place shows its match in
// this dialog, the others hand the room id to the hub. Closing before the
// start leaves the room.
import { useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import type { RoomInfo, RoomMember } from '../api';
import { gameById } from '../catalogue';
import type { Lazy } from '../contracts';
import { JoinCodeForm } from '../frames/JoinCodeForm';
import { LOBBY_WORDS, type CreateArgs, type RoomGameConfig, type RoomMatchProps } from './config';
import { failureText, initialOf, useTicker, useViewClose } from './lifecycle';
import './rooms.css';

export const LOBBY_POLL_MS = 2000;
const COPIED_MS = 1500;

type Phase = 'menu' | 'join' | 'room' | 'started';

export function RoomLobby({ config, onClose, onStart }: { config: RoomGameConfig; onClose: () => void; onStart?: (roomId: number) => void }) {
  const { t } = useTranslation();
  const words = { ...LOBBY_WORDS, ...config.words };
  const game = gameById(config.game);
  const [phase, setPhase] = useState<Phase>('menu');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [room, setRoom] = useState<RoomInfo | null>(null);
  const [members, setMembers] = useState<RoomMember[]>([]);
  const [createArgs, setCreateArgs] = useState<CreateArgs>(config.createArgs ?? {});
  const [copied, setCopied] = useState(false);
  const roomRef = useRef<RoomInfo | null>(null);
  roomRef.current = room;
  const started = useRef(false);
  const view = useViewClose(
    () => roomRef.current !== null && !started.current,
    () => config.api.leave(roomRef.current!.id),
  );

  const reportStart = (roomId: number) => {
    if (started.current) return;
    started.current = true;
    setPhase('started');
    onStart?.(roomId);
  };
  const takeRoom = (r: RoomInfo, m?: RoomMember[]) => {
    setRoom(r);
    if (m) setMembers(m);
  };

  useTicker(
    LOBBY_POLL_MS,
    async () => {
      const id = roomRef.current?.id;
      if (id === undefined || started.current) return;
      const reply = await config.api.lobby(id);
      if (!view.isOpen() || started.current) return;
      takeRoom(reply.room, reply.members);
      if (reply.room.status === 'playing') reportStart(reply.room.id || id);
    },
    { enabled: phase === 'room', atOnce: true },
  );

  useEffect(() => {
    if (!copied) return;
    const id = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(id);
  }, [copied]);

  const enter = async (call: () => Promise<RoomInfo>, fallback: string) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const r = await call();
      // Closed while the answer travelled: the room just taken is left again.
      if (!view.isOpen()) return void config.api.leave(r.id).catch(() => undefined);
      takeRoom(r, []);
      setPhase('room');
    } catch (e) {
      if (view.isOpen()) setError(failureText(e, t(fallback)));
    } finally {
      if (view.isOpen()) setBusy(false);
    }
  };
  const join = () => void enter(() => config.api.join(code), 'rooms.lobby.joinFailed');
  const start = async () => {
    if (!room || busy) return;
    setBusy(true);
    setError(null);
    try {
      const r = await config.api.start(room.id);
      if (view.isOpen()) reportStart(r.id || room.id);
    } catch (e) {
      if (view.isOpen()) setError(failureText(e, t(words.startFailed)));
    } finally {
      if (view.isOpen()) setBusy(false);
    }
  };

  const title = t('rooms.lobby.title', { game: game ? `${game.emoji} ${game.title}` : config.game });
  if (phase === 'started' && room) {
    if (!config.matchInPlace) return null;
    return (
      <Dialog open onClose={onClose} title={title} size="lg" closeOnBackdrop={false}>
        <LazyMatch load={config.loadMatch} roomId={room.id} onClose={onClose} />
      </Dialog>
    );
  }

  const renderMember = (m: RoomMember) => (
    <li key={m.userId} className="qzn-rooms-member" data-testid="room-member" data-host={m.isHost}>
      <span className="qzn-rooms-initial" aria-hidden>{initialOf(m.pseudo)}</span>
      <span>{m.pseudo}</span>
      {m.isHost && <small className="qzn-rooms-host">{t('rooms.lobby.host')}</small>}
    </li>
  );

  let body;
  if (phase === 'room' && room) {
    const share = config.shareLine?.(room) ?? { key: 'rooms.lobby.share', values: {} };
    const capacity = config.capacity?.(room) ?? config.maxPlayers;
    const block: { label: string; values?: Record<string, unknown>; tip?: string } | null = room.memberCount < config.minPlayers
      ? { label: 'rooms.lobby.waitFor', values: { n: config.minPlayers } }
      : config.startBlock?.(room) ?? null;
    const extras = { room, members, onRoom: takeRoom, onError: setError, renderMember };
    body = (
      <div className="qzn-room-view" data-testid="room-view">
        <p className="qzn-muted">{t(share.key, share.values)}</p>
        <div className="qzn-room-actions">
          <button
            type="button"
            className="qzn-room-code"
            data-testid="room-code"
            title={t('rooms.lobby.copy')}
            onClick={() => void navigator.clipboard?.writeText(room.code).then(() => setCopied(true), () => undefined)}
          >
            {room.code}
          </button>
          {copied && <span data-testid="room-code-copied" aria-live="polite">✓</span>}
        </div>
        {config.RoomExtras && <config.RoomExtras {...extras} />}
        <h4 className="qzn-rooms-heading">{t('rooms.lobby.members', { n: room.memberCount, max: capacity })}</h4>
        <div className="qzn-rooms-members" data-testid="room-members">
          {members.length === 0 ? (
            <p className="qzn-muted">{t('rooms.lobby.loading')}</p>
          ) : config.Members ? (
            <config.Members {...extras} />
          ) : (
            <ul>{members.map(renderMember)}</ul>
          )}
        </div>
        <div className="qzn-room-actions">
          <Button variant="secondary" data-testid="room-leave" onClick={onClose}>{t('rooms.lobby.leave')}</Button>
          {room.isHost ? (
            <Button data-testid="room-start" disabled={busy || block !== null} title={block?.tip ? t(block.tip) : undefined} onClick={() => void start()}>
              {block ? t(block.label, block.values) : t('rooms.lobby.start')}
            </Button>
          ) : (
            <p className="qzn-muted" data-testid="room-waiting">{t('rooms.lobby.waitingHost')}</p>
          )}
        </div>
      </div>
    );
  } else if (phase === 'join') {
    body = (
      <JoinCodeForm code={code} onCode={setCode} busy={busy} onJoin={join} onBack={() => setPhase('menu')}
        label={t(words.codeLabel)} backText={t('rooms.lobby.back')} joinText={t('rooms.lobby.join')} />
    );
  } else {
    body = (
      <div className="qzn-room-menu" data-testid="room-menu">
        {config.MenuExtras && <config.MenuExtras value={createArgs} onChange={setCreateArgs} disabled={busy} />}
        <MenuChoice testId="room-create" label={t(words.create)} hint={t(words.createHint)} disabled={busy}
          onClick={() => void enter(() => config.api.create(createArgs), 'rooms.lobby.createFailed')} />
        <MenuChoice testId="room-join-random" label={t('rooms.lobby.joinRandom')} hint={t('rooms.lobby.joinRandomHint')} disabled={busy}
          onClick={() => void enter(() => config.api.joinRandom(), 'rooms.lobby.joinRandomFailed')} />
        <MenuChoice testId="room-join-code" label={t('rooms.lobby.joinCode')} hint={t('rooms.lobby.joinCodeHint')} disabled={busy}
          onClick={() => { setError(null); setPhase('join'); }} />
      </div>
    );
  }

  const description = `${t('rooms.lobby.players', { min: config.minPlayers, max: config.maxPlayers })} · ${t(config.text)}`;
  return (
    <Dialog open onClose={onClose} title={title} description={description} size="md">
      <div className="qzn-room qzn-rooms" data-testid="room-lobby" data-game={config.game}>
        {config.textLines && (
          <ul className="qzn-rooms-lines qzn-muted" data-testid="room-text-lines">
            {config.textLines.map((key) => <li key={key}>{t(key)}</li>)}
          </ul>
        )}
        {error && <p className="qzn-room-error" role="alert" data-testid="room-error">{error}</p>}
        {body}
      </div>
    </Dialog>
  );
}

/** One choice of a lobby's menu: its button and the line that explains it. */
export function MenuChoice({ testId, label, hint, disabled, onClick }: { testId: string; label: string; hint: string; disabled: boolean; onClick: () => void }) {
  return (
    <div className="qzn-rooms-choice">
      <Button data-testid={testId} disabled={disabled} onClick={onClick}>{label}</Button>
      <small className="qzn-muted">{hint}</small>
    </div>
  );
}

/** A game's match view, loaded on first use. */
export function LazyMatch({ load, ...props }: RoomMatchProps & { load: Lazy<RoomMatchProps> }) {
  const [Match, setMatch] = useState<ComponentType<RoomMatchProps> | null>(null);
  useEffect(() => {
    let on = true;
    load().then((c) => on && setMatch(() => c), () => undefined);
    return () => {
      on = false;
    };
  }, [load]);
  return Match ? <Match {...props} /> : null;
}
