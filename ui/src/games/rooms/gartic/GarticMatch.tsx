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
import { MatchFrame, MatchLoading } from '../MatchFrame';
import { useMatchState } from '../lifecycle';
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
  const [text, setText] = useState('');
  const [albums, setAlbums] = useState<GarticAlbum[] | null>(null);
  const albumsAsked = useRef(false);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const { state, error, over: done, showError, act, acting: busy, isOpen } = useMatchState<GarticState>({
    ms: STATE_MS, read: () => garticApi.state(roomId),
    leave: () => garticApi.leave(roomId), done: isDone, stopWhen: isDone,
  });
  useEffect(() => {
    onDescribe?.(done ? t('rooms.gartic.reveal') : undefined);
  }, [done, onDescribe, t]);

  // The albums, asked for once when the game is over.
  useEffect(() => {
    if (!done || albumsAsked.current) return;
    albumsAsked.current = true;
    garticApi.albums(roomId).then(
      (a) => isOpen() && setAlbums(a),
      () => showError(t('rooms.gartic.albumsFailed')),
    );
  }, [done, roomId, showError, isOpen, t]);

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

  const submit = (content: string) => act(() => garticApi.submit(roomId, content), t('rooms.gartic.sendFailed'));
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
    body = <MatchLoading />;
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
    <MatchFrame game="gartic" className="qzn-gartic" error={error} over={done} leaveId="gartic-close" onClose={onClose}>
      {state && !done && <p className="qzn-muted" data-testid="gartic-round">{t('rooms.gartic.round', shownRound(state))}</p>}
      {body}
    </MatchFrame>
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
