// The composer's tools: the formatting toolbar, the emoticon picker, the
// handwritten note and the winks with their local history.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bold, Italic, Palette, Strikethrough, Underline } from 'lucide-react';
import { Button, Dialog, useDismiss } from '../../shell/kit';
import { BUILTIN_EMOTICONS, useEmoticonsStore, type Emoticon } from '../stores/emoticons';
import { PALETTE, WINKS, rainDrops, type WinkPreset } from './logic';

export type Marker = '**' | '_' | '__' | '~~';

export function FormatToolbar({ onMarker, onColour }: { onMarker: (m: Marker) => void; onColour: (c: string) => void }) {
  const { t } = useTranslation();
  const [palette, setPalette] = useState(false);
  // Buttons keep the text area's selection: they never take the focus.
  const keep = (e: React.MouseEvent) => e.preventDefault();
  return (
    <div className="qzn-dm-toolbar" role="toolbar" aria-label={t('dmPane.format.aria', 'Mise en forme du message')}>
      <button type="button" title={t('dmPane.format.bold', 'Gras')} aria-label={t('dmPane.format.bold', 'Gras')} onMouseDown={keep} onClick={() => onMarker('**')}><Bold size={14} /></button>
      <button type="button" title={t('dmPane.format.italic', 'Italique')} aria-label={t('dmPane.format.italic', 'Italique')} onMouseDown={keep} onClick={() => onMarker('_')}><Italic size={14} /></button>
      <button type="button" title={t('dmPane.format.underline', 'Souligné')} aria-label={t('dmPane.format.underline', 'Souligné')} onMouseDown={keep} onClick={() => onMarker('__')}><Underline size={14} /></button>
      <button type="button" title={t('dmPane.format.strike', 'Barré')} aria-label={t('dmPane.format.strike', 'Barré')} onMouseDown={keep} onClick={() => onMarker('~~')}><Strikethrough size={14} /></button>
      <button type="button" title={t('dmPane.format.colour', 'Couleur')} aria-label={t('dmPane.format.colour', 'Couleur')} aria-expanded={palette} onMouseDown={keep} onClick={() => setPalette(!palette)}><Palette size={14} /></button>
      {palette && (
        <span className="qzn-dm-palette">
          {PALETTE.map((c) => (
            <button key={c} type="button" aria-label={c} title={c} style={{ background: c }} onMouseDown={keep} onClick={() => { onColour(c); setPalette(false); }} />
          ))}
        </span>
      )}
    </div>
  );
}

type EmoticonTab = 'base' | 'mine' | 'received';

export function EmoticonPicker({ onPick, onClose }: { onPick: (shortcode: string) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const all = useEmoticonsStore((s) => s.emoticons);
  const [tab, setTab] = useState<EmoticonTab>('base');
  const [query, setQuery] = useState('');
  const lists = useMemo(() => ({
    base: BUILTIN_EMOTICONS as Emoticon[],
    mine: all.filter((e) => !e.builtin && e.source === 'mine'),
    received: all.filter((e) => !e.builtin && e.source === 'received'),
  }), [all]);
  const own = lists.mine.length + lists.received.length;
  const q = query.trim().toLowerCase().replace(/:/g, '');
  const shown = lists[tab].filter((e) => !q || e.shortcode.includes(q));
  const empty = q
    ? t('dmPane.emoticons.noMatch', 'Aucune émoticône correspondante.')
    : tab === 'received'
      ? t('dmPane.emoticons.noReceived', 'Aucune émoticône reçue pour le moment.')
      : t('dmPane.emoticons.noOwn', 'Aucune émoticône personnelle. Ajoutes-en depuis Réglages → Émoticônes.');
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(true, ref, onClose);
  return (
    <div className="qzn-dm-popover" ref={ref} data-testid="dm-emoticons">
      <strong>{t('dmPane.emoticons.title', 'Émoticônes')} · {own}</strong>
      <div className="qzn-dm-tabs" role="tablist">
        {(['base', 'mine', 'received'] as EmoticonTab[]).map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
            {k === 'base' ? t('dmPane.emoticons.base', 'Base') : k === 'mine' ? t('dmPane.emoticons.mine', 'Mes') : t('dmPane.emoticons.received', 'Reçues')} {lists[k].length}
          </button>
        ))}
      </div>
      <input className="qzn-input" value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('dmPane.emoticons.search', 'rechercher : :gg:')} aria-label={t('dmPane.emoticons.search', 'rechercher : :gg:')} autoFocus />
      {shown.length === 0 ? (
        <p className="qzn-muted">{empty}</p>
      ) : (
        <div className="qzn-dm-emoticon-grid">
          {shown.map((e) => (
            <button key={e.id} type="button" title={e.receivedFrom ? t('dmPane.emoticons.receivedFrom', '{{code}} · reçu de {{from}}', { code: e.shortcode, from: e.receivedFrom }) : e.shortcode} onClick={() => onPick(e.shortcode)}>
              {e.kind === 'image' ? <img src={e.value} alt={e.shortcode} /> : e.value}
            </button>
          ))}
        </div>
      )}
      <small className="qzn-muted">{t('dmPane.emoticons.tip', 'Astuce : tape `:shortcode:` directement dans le message.')}</small>
    </div>
  );
}

const INK = ['#f8fafc', '#a3e635', '#fb7185', '#fbbf24', '#a78bfa', '#38bdf8'];
const BRUSHES = [2, 4, 7];
export const NOTE_W = 400;
export const NOTE_H = 120;

export function HandwrittenDialog({ open, onClose, onSend }: { open: boolean; onClose: () => void; onSend: (dataUrl: string) => void }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const strokes = useRef<{ colour: string; width: number; points: [number, number][] }[]>([]);
  const drawing = useRef(false);
  const [colour, setColour] = useState(INK[1]);
  const [width, setWidth] = useState(4);
  const [drawn, setDrawn] = useState(false);
  const ratio = typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1;

  const redraw = () => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, NOTE_W, NOTE_H);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    for (const s of strokes.current) {
      ctx.strokeStyle = s.colour;
      ctx.lineWidth = s.width;
      ctx.beginPath();
      s.points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      if (s.points.length === 1) ctx.lineTo(s.points[0][0] + 0.01, s.points[0][1]);
      ctx.stroke();
    }
  };
  useEffect(() => {
    if (!open) {
      strokes.current = [];
      setDrawn(false);
    }
  }, [open]);
  const at = (e: React.PointerEvent<HTMLCanvasElement>): [number, number] => {
    const r = e.currentTarget.getBoundingClientRect();
    return [((e.clientX - r.left) / (r.width || NOTE_W)) * NOTE_W, ((e.clientY - r.top) / (r.height || NOTE_H)) * NOTE_H];
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('dmPane.note.title', 'Message manuscrit · 400×120')}>
      <canvas
        ref={canvas}
        className="qzn-dm-canvas"
        width={NOTE_W * ratio}
        height={NOTE_H * ratio}
        style={{ width: NOTE_W, height: NOTE_H }}
        data-testid="dm-note-canvas"
        onPointerDown={(e) => {
          drawing.current = true;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          strokes.current.push({ colour, width, points: [at(e)] });
          setDrawn(true);
          redraw();
        }}
        onPointerMove={(e) => {
          if (!drawing.current) return;
          strokes.current[strokes.current.length - 1]?.points.push(at(e));
          redraw();
        }}
        onPointerUp={() => (drawing.current = false)}
        onPointerLeave={() => (drawing.current = false)}
      />
      <div className="qzn-dm-note-tools">
        {INK.map((c) => <button key={c} type="button" aria-label={c} aria-pressed={colour === c} style={{ background: c }} onClick={() => setColour(c)} />)}
        {BRUSHES.map((w) => <button key={w} type="button" aria-pressed={width === w} onClick={() => setWidth(w)}>{w} px</button>)}
      </div>
      <div className="qzn-dm-note-tools">
        <Button size="sm" variant="ghost" onClick={() => { strokes.current = []; setDrawn(false); redraw(); }}>{t('dmPane.note.clear', 'Effacer')}</Button>
        <Button size="sm" variant="secondary" onClick={onClose}>{t('dmPane.note.cancel', 'Annuler')}</Button>
        {drawn && <Button size="sm" onClick={() => canvas.current && onSend(canvas.current.toDataURL('image/png'))}>{t('dmPane.send', 'Envoyer')}</Button>}
      </div>
    </Dialog>
  );
}

export interface PlayingWink { preset: WinkPreset; author: string; key: number }

/** The wink playing over the conversation, with its banner. */
export function WinkOverlay({ wink, onDone }: { wink: PlayingWink; onDone: () => void }) {
  const drops = useMemo(() => (wink.preset.animation === 'rain' ? rainDrops(wink.preset) : []), [wink]);
  useEffect(() => {
    const timer = setTimeout(onDone, wink.preset.durationMs);
    return () => clearTimeout(timer);
  }, [wink, onDone]);
  const d = `${wink.preset.durationMs}ms`;
  return (
    <div className={`qzn-dm-wink qzn-wink-${wink.preset.animation}`} data-testid="dm-wink" aria-live="polite">
      {wink.preset.animation === 'rain'
        ? drops.map((drop, i) => <span key={i} className="qzn-wink-drop" style={{ left: `${drop.left}%`, animationDelay: `${drop.delayMs}ms`, animationDuration: d }}>{wink.preset.emoji}</span>)
        : <span className="qzn-wink-emoji" style={{ animationDuration: d }}>{wink.preset.emoji}</span>}
      <strong className="qzn-wink-banner">{wink.author} · {wink.preset.label}</strong>
    </div>
  );
}

export function WinkPicker({ disabled, onPlay }: { disabled: boolean; onPlay: (preset: WinkPreset, asReceived: boolean) => void }) {
  return (
    <div className="qzn-dm-popover qzn-dm-winks" data-testid="dm-winks">
      {WINKS.map((w) => (
        <button key={w.id} type="button" disabled={disabled} title={w.label} onClick={(e) => onPlay(w, e.shiftKey)}>
          <span>{w.emoji}</span>
          <small>{w.label}</small>
        </button>
      ))}
    </div>
  );
}
