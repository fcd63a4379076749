// A post's gallery: up to four tiles ("+N" on the fourth), links below as
// previews, and a full-screen viewer that wraps around.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { PictureInPicture2, X } from 'lucide-react';
import { ChevronLeft, ChevronRight } from '../../shell/kit/dirIcons';
import { useMediaPlayerStore } from '../stores/mediaPlayer';
import { parseGallery, videoEmbed, type GalleryItem } from './model';
import { appHost, LinkPreview } from './LinkPreview';

type Tile = GalleryItem & { embed: string | null };

export function galleryTiles(items: GalleryItem[], host: string): { tiles: Tile[]; links: GalleryItem[] } {
  const tiles: Tile[] = [];
  const links: GalleryItem[] = [];
  for (const it of items) {
    if (it.kind !== 'link') tiles.push({ ...it, embed: null });
    else {
      const derived = videoEmbed(it.url, host);
      // Only the player addresses derived here are embedded; a stored embedSrc
      // of another origin is shown as a plain link.
      if (derived) tiles.push({ ...it, embed: derived.src });
      else links.push(it);
    }
  }
  return { tiles, links };
}

function Viewer({ tiles, start, postId, onClose }: { tiles: Tile[]; start: number; postId: string; onClose(): void }) {
  const { t } = useTranslation();
  const [i, setI] = useState(start);
  const touch = useRef<number | null>(null);
  const play = useMediaPlayerStore((s) => s.actions.play);
  const go = (d: number) => setI((x) => (x + d + tiles.length) % tiles.length);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      } else if (e.key === 'ArrowLeft') go(-1);
      else if (e.key === 'ArrowRight') go(1);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });
  const tile = tiles[i];
  return createPortal(
    <div className="qzn-gallery-viewer" role="dialog" aria-modal="true" aria-label={t('gallery.viewer', 'Galerie du post')}
      onTouchStart={(e) => { touch.current = e.touches[0]?.clientX ?? null; }}
      onTouchEnd={(e) => { const x = e.changedTouches[0]?.clientX; if (touch.current !== null && x !== undefined && Math.abs(x - touch.current) > 50) go(x < touch.current ? 1 : -1); touch.current = null; }}>
      <header><span>{i + 1} / {tiles.length}</span><button type="button" aria-label={t('gallery.close', 'Fermer')} onClick={onClose}><X size={18} /></button></header>
      <button type="button" className="prev" aria-label={t('gallery.previous', 'Précédent')} onClick={() => go(-1)}><ChevronLeft /></button>
      <div className="qzn-gallery-stage">
        {tile.kind === 'image' ? <img src={tile.url} alt={tile.title ?? ''} /> : tile.embed ? <iframe src={tile.embed} title={tile.title ?? t('gallery.embedded', 'Vidéo intégrée')} allow="autoplay; picture-in-picture; fullscreen" /> : <video src={tile.url} controls autoPlay />}
      </div>
      <button type="button" className="next" aria-label={t('gallery.next', 'Suivant')} onClick={() => go(1)}><ChevronRight /></button>
      {tile.kind !== 'image' && (
        <button type="button" className="qzn-embed-detach" onClick={() => { play({ id: `${postId}:${tile.embed ?? tile.url}`, kind: tile.embed ? 'embed' : 'video', src: tile.embed ?? tile.url, title: tile.title ?? t('gallery.video', 'Vidéo') }); onClose(); }}>
          <PictureInPicture2 size={14} /> {t('gallery.detach', 'Détacher')}
        </button>
      )}
    </div>,
    document.body,
  );
}

export function Gallery({ json, postId }: { json: string | null; postId: string }) {
  const { t } = useTranslation();
  const { tiles, links } = galleryTiles(parseGallery(json), appHost());
  const [open, setOpen] = useState<number | null>(null);
  const shown = tiles.slice(0, 4);
  return (
    <div className="qzn-gallery" data-testid="post-gallery">
      {shown.length > 0 && (
        <div className={`qzn-gallery-grid n${shown.length}`}>
          {shown.map((tile, i) => (
            <button key={i} type="button" className="qzn-gallery-tile" onClick={() => setOpen(i)}>
              {tile.kind === 'image' ? <img src={tile.url} alt={tile.title ?? ''} loading="lazy" /> : tile.embed ? <span className="qzn-gallery-embed">{t('gallery.embeddedTile', '▶ Vidéo intégrée')}</span> : <video src={tile.url} preload="metadata" muted />}
              {i === 3 && tiles.length > 4 && <b className="qzn-gallery-more">+{tiles.length - 4}</b>}
            </button>
          ))}
        </div>
      )}
      {links.map((l, i) => <LinkPreview key={i} url={l.url} postId={postId} />)}
      {open !== null && <Viewer tiles={tiles} start={open} postId={postId} onClose={() => setOpen(null)} />}
    </div>
  );
}
