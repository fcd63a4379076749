// How one message shows: its rich text, its attachment (picture, video,
// handwritten note, voice clip, link card) and, for a received link, the
// card read from the page.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Pause, Play } from 'lucide-react';
import { framework } from '../../shell/bridge';
import { kitConfig } from '../../shell/kit/config';
import { useEmoticonsStore } from '../stores/emoticons';
import { dmApi } from '../api';
import { PreviewImage } from '../PreviewImage';
import { barHeights, clipTime, firstUrl, inMediaFolder, parseRichText, type DmAttachment, type OgPreviewAttachment, type RichPiece, type Style } from './logic';

const styleOf = (s: Style): CSSProperties => ({
  fontWeight: s.bold ? 700 : undefined,
  fontStyle: s.italic ? 'italic' : undefined,
  textDecoration: [s.underline ? 'underline' : '', s.strike ? 'line-through' : ''].filter(Boolean).join(' ') || undefined,
  color: s.color,
});

const openOutside = (url: string) => () => void framework.openUrl(url);

function Piece({ piece }: { piece: RichPiece }) {
  const style = styleOf(piece.style);
  switch (piece.kind) {
    case 'text':
      return <span style={style}>{piece.text}</span>;
    case 'image':
      return <img className="qzn-dm-inline-img" src={piece.url} alt={piece.alt} loading="lazy" onClick={openOutside(piece.url)} data-testid="dm-inline-image" />;
    case 'link':
      return <a href={piece.url} target="_blank" rel="noopener noreferrer nofollow" style={style}>{piece.text}</a>;
    case 'emoticon':
      return piece.emoticon.kind === 'image'
        ? <img className="qzn-dm-emoticon" src={piece.emoticon.value} alt={piece.text} title={piece.text} />
        : <span title={piece.text} style={style}>{piece.emoticon.value}</span>;
  }
}

const VIDEO_EXT = /\.(mp4|webm|mov)(\?|#|$)/i;

/** The text of a message; a lone video link of the media host plays inline. */
export function RichText({ content }: { content: string }) {
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const base = kitConfig().dmMediaBase;
  const trimmed = content.trim();
  const pieces = useMemo(() => parseRichText(content, emoticons, base), [content, emoticons, base]);
  if (/^https?:\/\/\S+$/i.test(trimmed) && VIDEO_EXT.test(trimmed) && inMediaFolder(trimmed, base)) {
    return <video className="qzn-dm-video" src={trimmed} controls preload="metadata" data-testid="dm-video" />;
  }
  return <span className="qzn-dm-text">{pieces.map((p, i) => <Piece key={i} piece={p} />)}</span>;
}

export function LinkCard({ card }: { card: Omit<OgPreviewAttachment, 'kind'> }) {
  let host = card.url;
  try {
    host = new URL(card.url).host;
  } catch {
    /* shown as given */
  }
  return (
    <a className="qzn-dm-card" href={card.url} target="_blank" rel="noopener noreferrer nofollow" data-testid="dm-link-card">
      <PreviewImage url={card.image} />
      <span>
        <small>{card.siteName || host}</small>
        {card.title && <strong>{card.title}</strong>}
        {card.description && <em>{card.description}</em>}
      </span>
    </a>
  );
}

// One request per address for the page's life: cards of received links.
const previews = new Map<string, Promise<Omit<OgPreviewAttachment, 'kind'> | null>>();
function previewOf(url: string) {
  let p = previews.get(url);
  if (!p) {
    const field = (v: unknown) => (typeof v === 'string' && v.trim() ? v : null);
    p = dmApi.preview(url).then(
      (og) => {
        const card = { url: field(og?.url) ?? url, title: field(og?.title), description: field(og?.description), image: field(og?.image), siteName: field(og?.site_name) };
        return card.title || card.description || card.image ? card : null;
      },
      () => null,
    );
    previews.set(url, p);
  }
  return p;
}

/** The card of the first link of a received message, when the page has one. */
export function ReceivedLinkCard({ content }: { content: string }) {
  const url = firstUrl(content);
  const [card, setCard] = useState<Omit<OgPreviewAttachment, 'kind'> | null>(null);
  useEffect(() => {
    if (!url) return;
    let live = true;
    void previewOf(url).then((c) => live && setCard(c));
    return () => {
      live = false;
    };
  }, [url]);
  return card ? <LinkCard card={card} /> : null;
}

export function ClipPlayer({ src, durationMs, peaks }: { src: string; durationMs: number; peaks: number[] }) {
  const audio = useRef<HTMLAudioElement>(null);
  const [playing, setPlaying] = useState(false);
  const [at, setAt] = useState(0);
  const heights = barHeights(peaks);
  const played = durationMs > 0 ? at / durationMs : 0;
  const toggle = () => {
    const a = audio.current;
    if (!a) return;
    if (a.paused) void a.play().then(() => setPlaying(true), () => setPlaying(false));
    else {
      a.pause();
      setPlaying(false);
    }
  };
  return (
    <span className="qzn-dm-clip" data-testid="dm-voice-clip">
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        onTimeUpdate={(e) => setAt(e.currentTarget.currentTime * 1000)}
        onEnded={(e) => {
          e.currentTarget.currentTime = 0;
          setAt(0);
          setPlaying(false);
        }}
      />
      <button type="button" className="qzn-icon-btn" aria-label={playing ? 'Pause' : 'Lire'} onClick={toggle}>{playing ? <Pause size={14} /> : <Play size={14} />}</button>
      <span className="qzn-dm-bars" aria-hidden>
        {heights.map((h, i) => <i key={i} style={{ height: h }} data-played={i / heights.length < played} />)}
      </span>
      <small>{clipTime(playing ? durationMs - at : durationMs)}</small>
    </span>
  );
}

export function AttachmentView({ attachment }: { attachment: DmAttachment }) {
  const { t } = useTranslation();
  switch (attachment.kind) {
    case 'image':
      return <img className="qzn-dm-image" src={attachment.url} alt="" onClick={openOutside(attachment.url)} />;
    case 'video':
      return <video className="qzn-dm-video" src={attachment.url} controls preload="metadata" />;
    case 'handwritten':
      return <img className="qzn-dm-note" src={attachment.dataUrl} alt={t('dmPane.attach.handwritten', 'Message manuscrit')} width={attachment.width} height={attachment.height} />;
    case 'voice':
      return (
        <span className="qzn-dm-local">
          <ClipPlayer src={attachment.audioUrl} durationMs={attachment.durationMs} peaks={attachment.peaks} />
          <small>{t('dmPane.clipLocal', 'Clip vocal gardé sur cet appareil')}</small>
        </span>
      );
    case 'og-preview':
      return <LinkCard card={attachment} />;
  }
}
