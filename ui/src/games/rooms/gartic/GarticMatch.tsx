// The drawing chain's match: the state read every 2 s (the first at once)
// until the room is done; a sentence to invent, a drawing to caption or a
// sentence to draw, each handed in once; then the albums, fetched once. The
// text and the canvas start blank whenever the next assignment arrives.
// Leaving happens once, when the view closes before the end.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../../shell/kit';
import { garticApi, type GarticAlbum, type GarticAssignment, type GarticState } from '../../api';
import type { RoomMatchProps } from '../config';
import { MatchFooter } from '../MatchFooter';
import { failureText, useMatchState } from '../lifecycle';
import {
  BACKGROUND, CANVAS_H, CANVAS_W, COLOURS, DOT_RADIUS, MAX_TEXT, STROKE_RADIUS, assignmentKey, cutText, garticView, progressOf, shownRound,
  textLength, toCanvasPoint,
} from './chain';

export const STATE_MS = 2000;

type Point = { x: number; y: number };
const isDone = (s: GarticState) => s.room.status === 'done';

function paintBackground(el: HTMLCanvasElement | null) {
  const ctx = el?.getContext('2d');
  if (!ctx) return;
  ctx.fillStyle = BACKGROUND;
  ctx.fillRect(0, 0, CANVAS_W, CANVAS_H);
}

export function GarticMatch({ roomId, onClose, onDescribe }: RoomMatchProps) {
  const { t } = useTranslation();
  const [done, setDone] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [text, setText] = useState('');
  const [albums, setAlbums] = useState<GarticAlbum[] | null>(null);
  const albumsAsked = useRef(false);
  const open = useRef(true);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const { state, error, take, showError } = useMatchState<GarticState>({
    ms: STATE_MS, read: () => garticApi.state(roomId), fallback: t('rooms.gartic.lost'), enabled: !done,
    leave: () => garticApi.leave(roomId), done: isDone,
  });

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  useEffect(() => {
    if (state && isDone(state)) setDone(true);
  }, [state]);
  useEffect(() => {
    onDescribe?.(done ? t('rooms.gartic.reveal') : undefined);
  }, [done, onDescribe, t]);

  // The albums, asked for once when the game is over.
  useEffect(() => {
    if (!done || albumsAsked.current) return;
    albumsAsked.current = true;
    garticApi.albums(roomId).then(
      (a) => open.current && setAlbums(a),
      () => open.current && showError(t('rooms.gartic.albumsFailed')),
    );
  }, [done, roomId, showError, t]);

  // A new assignment starts from a blank text and a blank canvas; handing in
  // alone clears nothing.
  const key = assignmentKey(state?.assignment);
  const shownKey = useRef<string | null>(null);
  useEffect(() => {
    if (key === null || key === shownKey.current) return;
    shownKey.current = key;
    setText('');
    paintBackground(canvas.current);
  }, [key]);
  const canvasRef = useCallback((el: HTMLCanvasElement | null) => {
    canvas.current = el;
    paintBackground(el);
  }, []);

  const submit = async (content: string) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      take(await garticApi.submit(roomId, content));
    } catch (e) {
      showError(failureText(e, t('rooms.gartic.sendFailed')));
    } finally {
      busyRef.current = false;
      if (open.current) setBusy(false);
    }
  };
  const sendText = () => {
    const trimmed = text.trim();
    if (trimmed !== '') void submit(trimmed);
  };
  const sendDrawing = () => {
    const url = canvas.current?.toDataURL('image/png');
    if (url) void submit(url);
  };

  const view = state ? garticView(state) : null;
  let body;
  if (!state || !view) {
    body = <div className="qzn-rooms-placeholder">{t('rooms.lobby.loading')}</div>;
  } else if (view === 'done') {
    body = <Albums albums={albums} />;
  } else if (view === 'waiting') {
    const ratio = progressOf(state.submitted, state.total);
    body = (
      <div className="qzn-gartic-waiting" data-testid="gartic-waiting">
        <p>{t('rooms.gartic.waiting')}</p>
        <p data-testid="gartic-progress">{t('rooms.gartic.progress', { n: state.submitted, total: state.total })}</p>
        <div className="qzn-gartic-bar" role="progressbar" aria-valuemin={0} aria-valuemax={1} aria-valuenow={ratio}>
          <span style={{ width: `${ratio * 100}%` }} />
        </div>
      </div>
    );
  } else if (view === 'draw') {
    body = (
      <DrawStep assignment={state.assignment!} canvasRef={canvasRef} canvas={canvas} busy={busy}
        onClear={() => paintBackground(canvas.current)} onSend={sendDrawing} />
    );
  } else {
    const seed = view === 'seed';
    body = (
      <div className="qzn-gartic-step">
        <h4 className="qzn-rooms-heading">{t(seed ? 'rooms.gartic.seedTitle' : 'rooms.gartic.guessTitle')}</h4>
        {!seed && (
          <div className="qzn-gartic-prev" data-testid="gartic-prev">
            <img src={state.assignment!.prevContent ?? ''} width={CANVAS_W} height={CANVAS_H} alt={t('rooms.gartic.drawingAlt')} />
          </div>
        )}
        <p className="qzn-muted">{t(seed ? 'rooms.gartic.seedHint' : 'rooms.gartic.guessHint')}</p>
        <div className="qzn-gartic-write">
          <input className="qzn-gartic-input" data-testid="gartic-text" value={text} disabled={busy}
            placeholder={t(seed ? 'rooms.gartic.seedPlaceholder' : 'rooms.gartic.guessPlaceholder')}
            onChange={(e) => setText(cutText(e.target.value))}
            onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
              if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
              e.preventDefault();
              sendText();
            }} />
          <small className="qzn-muted" data-testid="gartic-counter">{t('rooms.gartic.counter', { n: textLength(text), max: MAX_TEXT })}</small>
          <Button data-testid="gartic-submit" disabled={busy || text.trim() === ''} onClick={sendText}>{t('rooms.gartic.send')}</Button>
        </div>
      </div>
    );
  }

  return (
    <div className="qzn-rooms-match qzn-gartic" data-testid="gartic-match">
      {error && <p className="qzn-room-error" role="alert" data-testid="gartic-error">{error}</p>}
      {state && !done && <p className="qzn-muted" data-testid="gartic-round">{t('rooms.gartic.round', shownRound(state))}</p>}
      {body}
      <MatchFooter testId="gartic-close" over={done} onClose={onClose} />
    </div>
  );
}

function DrawStep({ assignment, canvasRef, canvas, busy, onClear, onSend }: {
  assignment: GarticAssignment; canvasRef: (el: HTMLCanvasElement | null) => void; canvas: { current: HTMLCanvasElement | null };
  busy: boolean; onClear: () => void; onSend: () => void;
}) {
  const { t } = useTranslation();
  const [colour, setColour] = useState<string>(COLOURS[0]);
  const stroke = useRef<Point | null>(null);

  const at = (e: PointerEvent<HTMLCanvasElement>) => toCanvasPoint(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect());
  const dot = (p: Point, radius: number, from: Point | null) => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    ctx.fillStyle = colour;
    ctx.strokeStyle = colour;
    // The segment from the previous point keeps a fast stroke unbroken.
    if (from) {
      ctx.lineWidth = radius * 2;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(from.x, from.y);
      ctx.lineTo(p.x, p.y);
      ctx.stroke();
    }
    ctx.beginPath();
    ctx.arc(p.x, p.y, radius, 0, Math.PI * 2);
    ctx.fill();
  };
  const end = () => {
    stroke.current = null;
  };

  return (
    <div className="qzn-gartic-step">
      <h4 className="qzn-rooms-heading">{t('rooms.gartic.drawTitle')}</h4>
      <p className="qzn-gartic-prev" data-testid="gartic-prev">
        <span className="qzn-gartic-quote">{t('rooms.gartic.quoted', { text: assignment.prevContent ?? '' })}</span>
        {assignment.prevAuthor && <small className="qzn-muted"> {t('rooms.gartic.by', { pseudo: assignment.prevAuthor })}</small>}
      </p>
      <canvas ref={canvasRef} className="qzn-gartic-canvas" data-testid="gartic-canvas" width={CANVAS_W} height={CANVAS_H}
        onPointerDown={(e) => {
          if (busy) return;
          const p = at(e);
          dot(p, DOT_RADIUS, null);
          stroke.current = p;
        }}
        onPointerMove={(e) => {
          if (!stroke.current) return;
          const p = at(e);
          dot(p, STROKE_RADIUS, stroke.current);
          stroke.current = p;
        }}
        onPointerUp={end} onPointerLeave={end} onPointerCancel={end} />
      <div className="qzn-gartic-tools">
        {COLOURS.map((c, i) => (
          <button key={c} type="button" className="qzn-gartic-colour" data-testid="gartic-colour" aria-pressed={colour === c}
            aria-label={t('rooms.gartic.colour', { n: i + 1 })} style={{ background: c }} onClick={() => setColour(c)} />
        ))}
        <Button variant="secondary" size="sm" data-testid="gartic-clear" disabled={busy} onClick={onClear}>{t('rooms.gartic.clear')}</Button>
        <Button data-testid="gartic-submit" disabled={busy} onClick={onSend}>{t('rooms.gartic.send')}</Button>
      </div>
    </div>
  );
}

function Albums({ albums }: { albums: GarticAlbum[] | null }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-gartic-albums" data-testid="gartic-albums">
      <h4 className="qzn-rooms-heading">{t('rooms.gartic.done')}</h4>
      {albums === null ? (
        <p className="qzn-muted" data-testid="gartic-albums-loading">{t('rooms.gartic.loadingAlbums')}</p>
      ) : (
        albums.map((a) => (
          <section key={a.album} className="qzn-gartic-album" data-testid="gartic-album" data-album={a.album}>
            <h5>{t('rooms.gartic.albumOf', { pseudo: a.ownerPseudo })}</h5>
            <ol>
              {a.steps.map((s) => (
                <li key={s.step} data-testid="gartic-step" data-kind={s.kind}>
                  {s.kind === 'image' ? (
                    <figure>
                      <img src={s.content} width={280} height={202} alt={t('rooms.gartic.drawingBy', { pseudo: s.authorPseudo })} />
                      <figcaption className="qzn-muted">{s.authorPseudo}</figcaption>
                    </figure>
                  ) : (
                    <p>
                      <span className="qzn-gartic-quote">{t('rooms.gartic.quoted', { text: s.content })}</span>
                      <small className="qzn-muted"> {t('rooms.gartic.by', { pseudo: s.authorPseudo })}</small>
                    </p>
                  )}
                </li>
              ))}
            </ol>
          </section>
        ))
      )}
    </div>
  );
}
