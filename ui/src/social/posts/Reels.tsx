// Reels: the feed's video posts, one per screen height with snapping; the
// most visible one (at least 65 %) plays, the others wait.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bookmark, Heart, MessageCircle, Repeat2, Share2, SmilePlus, Volume2, VolumeX } from 'lucide-react';
import { Avatar, Button, EmptyState, Skeleton, TierChip, resolveAvatarUrl } from '../../shell/kit';
import { formatPostedAt } from '../../shell/i18n/time';
import { showToast } from '../../shell/toasts';
import { compactK, plainText, type Post } from './model';
import { reactionEmoji } from './reactions';

const MUTED_KEY = 'qu3nzo.reels.muted';
const POST_LINK = 'https://qu3nzo.app/p/';
const readMuted = () => {
  try {
    return sessionStorage.getItem(MUTED_KEY) !== '0';
  } catch {
    return true;
  }
};

/** The reel to play: the most visible one, provided it is at least 65 % visible. */
export function activeReel(ratios: ReadonlyMap<number, number>, current: number): number {
  let best = -1;
  let bestRatio = 0;
  for (const [i, r] of ratios) if (r > bestRatio) [best, bestRatio] = [i, r];
  return best >= 0 && bestRatio >= 0.65 ? best : current;
}

export interface ReelHandlers { onLike(p: Post, liked: boolean): void; onOpenViewer(p: Post): void; onRepost(p: Post): void; onBookmark(p: Post, b: boolean): void }

function ReelCard({ post, active, muted, toggleMute, h }: { post: Post; active: boolean; muted: boolean; toggleMute(): void; h: ReelHandlers }) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement>(null);
  const [liked, setLiked] = useState(post.liked_by_me);
  const [saved, setSaved] = useState(post.bookmarked_by_me);
  const [burst, setBurst] = useState(0);
  const [progress, setProgress] = useState(0);
  useEffect(() => setLiked(post.liked_by_me), [post.liked_by_me]);
  useEffect(() => {
    const v = video.current;
    if (!v) return;
    if (active) void v.play().catch(() => undefined);
    else v.pause();
  }, [active]);
  const reactions = Object.values(post.reactions_summary).reduce((a, b) => a + b, 0);
  const shownLikes = post.likes + (liked === post.liked_by_me ? 0 : liked ? 1 : -1) + reactions;
  const share = async () => {
    try {
      await navigator.clipboard.writeText(`${POST_LINK}${post.id}`);
      showToast({ variant: 'success', title: t('reels.linkCopied', 'Lien copié'), durationMs: 2000 });
    } catch {
      showToast({ variant: 'warning', title: t('reels.copyFailed', 'Copie impossible'), durationMs: 2000 });
    }
  };
  return (
    <section className="qzn-reel" data-testid="reel" data-post-id={post.id} data-active={active}>
      {post.media_url ? (
        <video ref={video} src={post.media_url} loop muted={muted} playsInline onClick={(e) => (e.currentTarget.paused ? void e.currentTarget.play() : e.currentTarget.pause())}
          onTimeUpdate={(e) => setProgress(e.currentTarget.duration ? (e.currentTarget.currentTime / e.currentTarget.duration) * 100 : 0)} />
      ) : <p>{t('reels.unavailable', 'Vidéo indisponible')}</p>}
      <i className="qzn-reel-progress" style={{ width: `${progress}%` }} />
      {burst > 0 && <span key={burst} className="qzn-reel-burst" aria-hidden>❤️</span>}
      <aside className="qzn-reel-side">
        <button type="button" aria-label={liked ? t('reels.unlike', 'Retirer le j\'aime') : t('reels.like', 'J\'aime')} aria-pressed={liked} onClick={() => { const n = !liked; setLiked(n); if (n) setBurst(Date.now()); h.onLike(post, n); }}>
          {post.my_reaction ? reactionEmoji(post.my_reaction) : <Heart size={22} fill={liked ? 'currentColor' : 'none'} />}<small>{compactK(Math.max(0, shownLikes))}</small>
        </button>
        <button type="button" aria-label={t('reels.comments', 'Commentaires')} onClick={() => h.onOpenViewer(post)}><MessageCircle size={22} /><small>{compactK(post.comments)}</small></button>
        <button type="button" aria-label={t('postCard.repost', 'Reposter')} onClick={() => h.onRepost(post)}><Repeat2 size={22} /></button>
        <button type="button" aria-label={t('reels.share', 'Partager')} onClick={() => void share()}><Share2 size={22} /></button>
        <button type="button" aria-label={t('postCard.bookmark', 'Enregistrer')} aria-pressed={saved} onClick={() => { const n = !saved; setSaved(n); h.onBookmark(post, n); showToast({ variant: 'success', title: n ? t('postCard.saved', 'Enregistré') : t('postCard.unsaved', 'Retiré des enregistrés'), durationMs: 1800 }); }}><Bookmark size={22} fill={saved ? 'currentColor' : 'none'} /></button>
        <button type="button" aria-label={t('reels.reactions', 'Réactions')} onClick={() => h.onOpenViewer(post)}><SmilePlus size={22} /></button>
        <button type="button" aria-label={muted ? t('reels.unmute', 'Activer le son') : t('reels.mute', 'Couper le son')} onClick={toggleMute}>{muted ? <VolumeX size={22} /> : <Volume2 size={22} />}</button>
      </aside>
      <footer>
        <Avatar src={resolveAvatarUrl(post.avatar_url)} name={post.username} size="sm" /> <strong><bdi>@{post.username}</bdi></strong> <TierChip tier={post.author_tier} showLabel={false} />
        <p>{plainText(post.content)}</p>
        <small>{post.city ? `📍 ${post.city} · ` : ''}{formatPostedAt(post.created_at)}</small>
      </footer>
    </section>
  );
}

export function Reels({ posts, loading, error, retry, onCreate, h }: { posts: Post[]; loading: boolean; error: string | null; retry(): void; onCreate(): void; h: ReelHandlers }) {
  const { t } = useTranslation();
  const reels = posts.filter((p) => p.media_type === 'video' && !!p.media_url);
  const [active, setActive] = useState(0);
  const [muted, setMuted] = useState(readMuted);
  const box = useRef<HTMLDivElement>(null);
  const ratios = useRef(new Map<number, number>());
  useEffect(() => {
    const root = box.current;
    if (!root || typeof IntersectionObserver === 'undefined') return;
    const obs = new IntersectionObserver((entries) => {
      for (const e of entries) ratios.current.set(Number((e.target as HTMLElement).dataset.index), e.isIntersecting ? e.intersectionRatio : 0);
      setActive((cur) => activeReel(ratios.current, cur));
    }, { root, threshold: [0.3, 0.65, 0.9] });
    root.querySelectorAll<HTMLElement>('[data-index]').forEach((el) => obs.observe(el));
    return () => obs.disconnect();
  }, [reels.length]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (['INPUT', 'TEXTAREA'].includes((e.target as HTMLElement)?.tagName) || (e.target as HTMLElement)?.isContentEditable) return;
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      e.preventDefault();
      const next = Math.max(0, Math.min(reels.length - 1, active + (e.key === 'ArrowDown' ? 1 : -1)));
      box.current?.querySelector(`[data-index="${next}"]`)?.scrollIntoView({ behavior: 'smooth' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, reels.length]);
  const toggleMute = () => {
    const n = !muted;
    setMuted(n);
    try {
      sessionStorage.setItem(MUTED_KEY, n ? '1' : '0');
    } catch {
      // Without session storage the choice lasts until the screen closes.
    }
  };
  if (loading) return <Skeleton height={480} />;
  if (error) return <EmptyState title={t('reels.loadFailed', 'Chargement impossible')} description={error} action={<Button size="sm" onClick={retry}>{t('reels.retry', 'Réessayer')}</Button>} />;
  if (!reels.length) return <EmptyState title={t('reels.empty', 'Pas encore de Reels')} description={t('reels.emptyHint', 'Publie une vidéo pour démarrer le fil.')} action={<Button size="sm" onClick={onCreate}>{t('reels.create', 'Créer un Reel')}</Button>} />;
  return (
    <div className="qzn-reels" ref={box} aria-label={t('reels.feed', 'Fil Reels')} data-testid="reels">
      {reels.map((p, i) => <div key={p.id} data-index={i} className="qzn-reel-slot"><ReelCard post={p} active={i === active} muted={muted} toggleMute={toggleMute} h={h} /></div>)}
      <Button className="qzn-reel-create" onClick={onCreate}>{t('reels.create', 'Créer un Reel')}</Button>
    </div>
  );
}
