// Links of a post: the embedded player of a known video service, else the
// preview card of the link's metadata, else the plain link.
import { useTranslation } from 'react-i18next';
import { useEffect, useState } from 'react';
import { PictureInPicture2 } from 'lucide-react';
import { Skeleton } from '../../shell/kit';
import type { LinkMeta } from '../../generated/social.records';
import { postsApi } from '../api';
import { PreviewImage } from '../PreviewImage';
import { useMediaPlayerStore } from '../stores/mediaPlayer';
import { hostLabel, serviceColour, videoEmbed } from './model';

export const appHost = () => (typeof window !== 'undefined' ? window.location.hostname : 'localhost');

export function EmbedFrame({ src, title, id }: { src: string; title: string; id: string }) {
  const { t } = useTranslation();
  const play = useMediaPlayerStore((s) => s.actions.play);
  return (
    <div className="qzn-embed" data-testid="post-embed">
      <iframe src={src} title={title} allow="autoplay; picture-in-picture; fullscreen" allowFullScreen loading="lazy" referrerPolicy="strict-origin-when-cross-origin" />
      <button type="button" className="qzn-embed-detach" title={t('gallery.detachHint', 'Lire dans un coin (continue en changeant de page)')} onClick={() => play({ id, kind: 'embed', src, title })}>
        <PictureInPicture2 size={14} /> {t('gallery.detach', 'Détacher')}
      </button>
    </div>
  );
}

export function LinkPreview({ url, postId }: { url: string; postId: string }) {
  const embed = videoEmbed(url, appHost());
  const [meta, setMeta] = useState<LinkMeta | null | 'plain'>(null);
  useEffect(() => {
    if (embed) return;
    let live = true;
    postsApi.linkMeta(url).then(
      (m) => live && setMeta(m.title || m.image || m.description ? m : 'plain'),
      () => live && setMeta('plain'),
    );
    return () => {
      live = false;
    };
  }, [url, embed === null]);
  if (embed) return <EmbedFrame src={embed.src} title={embed.title} id={`${postId}:${embed.src}`} />;
  if (meta === null) return <Skeleton height={64} />;
  if (meta === 'plain') return <a className="qzn-link-plain" href={url} target="_blank" rel="noopener noreferrer nofollow">{hostLabel(url)}</a>;
  const image = meta.image && /^https?:\/\//.test(meta.image) ? meta.image : null;
  const target = /^https?:\/\//.test(meta.url) ? meta.url : url;
  return (
    <a className="qzn-link-card" href={target} target="_blank" rel="noopener noreferrer nofollow" style={{ borderLeftColor: serviceColour(url) ?? 'var(--color-accent)' }}>
      <PreviewImage url={image} />
      <span><small>{meta.siteName || hostLabel(url)}</small><strong>{meta.title ?? ''}</strong><span>{meta.description ?? ''}</span></span>
    </a>
  );
}
