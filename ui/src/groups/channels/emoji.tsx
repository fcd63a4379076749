// Channel and role emoji: the renderer (picture addresses as images, emoji
// sequences as pictures of the emoji set served with the page) and the
// style picker pop-over placed under or above its trigger.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { Smile, X } from 'lucide-react';
import { kitConfig } from '../../shell/kit/config';
import { EmojiMart } from '../../social/posts/EmojiPicker';
import { useTranslation } from 'react-i18next';

/** A value that is a picture address rather than characters. */
export const isImageValue = (v: string) => /^(https?:|data:)/i.test(v.trim());

// A pictograph, its variation selector or skin tone, and further pictographs joined to it.
const SEQUENCE = /\p{Extended_Pictographic}(?:\uFE0F|[\u{1F3FB}-\u{1F3FF}])*(?:\u200D\p{Extended_Pictographic}(?:\uFE0F|[\u{1F3FB}-\u{1F3FF}])*)*/gu;

/** The picture file of one sequence: its code points in lower-case hex joined by "-", without U+FE0F. */
export function emojiFileName(sequence: string): string {
  return Array.from(sequence).map((c) => c.codePointAt(0) as number).filter((cp) => cp !== 0xfe0f).map((cp) => cp.toString(16)).join('-');
}

export type EmojiPart = { kind: 'text'; text: string } | { kind: 'emoji'; text: string; file: string };
export function emojiParts(text: string): EmojiPart[] {
  const parts: EmojiPart[] = [];
  let last = 0;
  for (const m of text.matchAll(SEQUENCE)) {
    const at = m.index ?? 0;
    if (at > last) parts.push({ kind: 'text', text: text.slice(last, at) });
    parts.push({ kind: 'emoji', text: m[0], file: emojiFileName(m[0]) });
    last = at + m[0].length;
  }
  if (last < text.length) parts.push({ kind: 'text', text: text.slice(last) });
  return parts;
}

function EmojiImage({ text, file, size }: { text: string; file: string; size: number }) {
  const [failed, setFailed] = useState(false);
  if (failed) return <span>{text}</span>;
  return <img className="qzn-emoji-img" src={`${kitConfig().emojiImageBase}/${file}.svg`} alt={text} width={size} height={size} draggable={false} onError={() => setFailed(true)} />;
}

/** Shows an emoji value: a picture address as an image, else its sequences as emoji pictures. */
export function EmojiText({ value, size = 18 }: { value: string; size?: number }) {
  if (isImageValue(value)) return <img className="qzn-emoji-img" src={value.trim()} alt="" width={size} height={size} draggable={false} />;
  return (
    <span className="qzn-emoji-text">
      {emojiParts(value).map((p, i) => (p.kind === 'text' ? <span key={i}>{p.text}</span> : <EmojiImage key={i} text={p.text} file={p.file} size={size} />))}
    </span>
  );
}

const PANEL_W = 360;
const PANEL_H = 435;
const MARGIN = 8;

/** Where the panel goes: under the trigger, or above it when the space below
 *  is short and the space above is larger; kept inside the window. */
export function panelPlace(trigger: { top: number; bottom: number; left: number }, viewport: { width: number; height: number }): { top: number; left: number } {
  const below = viewport.height - trigger.bottom;
  const above = trigger.top;
  const top = below < PANEL_H && above > below ? trigger.top - PANEL_H - 4 : trigger.bottom + 4;
  const clamp = (v: number, max: number) => Math.max(MARGIN, Math.min(v, max - MARGIN));
  return { top: clamp(top, viewport.height - PANEL_H), left: clamp(trigger.left, viewport.width - PANEL_W) };
}

/** The style picker of channels (and of roles, characters only). */
export function StyleEmojiPicker({ value, onChange, charsOnly = false, label: given }: {
  value: string | null; onChange(v: string | null): void; charsOnly?: boolean; label?: string;
}) {
  const { t } = useTranslation();
  const label = given ?? t('groupChannels.emoji', 'Emoji du channel');
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<CSSProperties>({});
  const trigger = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      const r = trigger.current?.getBoundingClientRect();
      if (r) setPlace(panelPlace(r, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener('resize', update);
    window.addEventListener('scroll', update, true);
    return () => {
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', update, true);
    };
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!panel.current?.contains(t) && !trigger.current?.contains(t)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
    };
    // Armed on the next tick, so the click that opened it does not close it.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown), 0);
    window.addEventListener('keydown', onKey, true);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);
  return (
    <span className="qzn-ch-emoji-picker">
      <button type="button" ref={trigger} className="qzn-ch-emoji-trigger" aria-label={label} title={label} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {value ? <EmojiText value={value} size={20} /> : <Smile size={18} />}
      </button>
      {value && (
        <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('groupChannels.removeEmoji', "Retirer l'emoji")} title={t('groupChannels.removeEmoji', "Retirer l'emoji")} onClick={() => onChange(null)}>
          <X size={12} />
        </button>
      )}
      {open &&
        createPortal(
          <div ref={panel} role="menu" aria-label={label} className="qzn-popover qzn-ch-emoji-panel" data-testid="channel-emoji-picker" style={{ position: 'fixed', width: PANEL_W, height: PANEL_H, ...place }}>
            <EmojiMart charsOnly={charsOnly} onPick={(choice) => {
              onChange(choice.kind === 'char' ? choice.value : choice.src);
              setOpen(false);
            }} />
          </div>,
          document.body,
        )}
    </span>
  );
}
