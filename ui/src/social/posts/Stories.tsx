// Stories: the rail of avatars above the feed, the creator of a story and
// the full-screen viewer that plays them one after another.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Plus, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, Skeleton, TierChip, readingKey, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { postsApi, storiesApi } from '../api';
import { pickFile, UnsupportedFormat, type PickedFile } from './files';
import { dateMs, relativeTime, stepStory, storyDuration, toStoryGroups, type StoryGroup } from './model';

export const CAPTION_MAX = 280;
export const REPLY_MAX = 500;
const STORY_EMOJI = ['❤️', '🔥', '👏', '😂', '😮', '😢'];

export function StoriesRail({ reloadKey, onOpen, onCreate }: { reloadKey: number; onOpen(groups: StoryGroup[], index: number): void; onCreate(): void }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [groups, setGroups] = useState<StoryGroup[] | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    setGroups(null);
    storiesApi.feed().then((v) => { if (live) { setGroups(toStoryGroups(v)); setFailed(false); } }, () => { if (live) { setGroups([]); setFailed(true); } });
    return () => {
      live = false;
    };
  }, [reloadKey, token]);
  if (failed && !token) return null;
  return (
    <div className="qzn-stories-rail" data-testid="stories-rail" aria-label={t('postExtras.storiesRail', 'Stories')}>
      {token && (
        <button type="button" className="qzn-story-bubble own" aria-label={t('stories.create', 'Créer une story')} onClick={onCreate}>
          <span className="qzn-story-ring none"><Plus size={20} /></span><small>{t('stories.yours', 'Ta story')}</small>
        </button>
      )}
      {groups === null ? Array.from({ length: 6 }, (_, i) => <Skeleton key={i} width={56} height={56} rounded="full" />) : groups.map((g, i) => (
        <button key={g.user_id} type="button" className="qzn-story-bubble" data-testid="story-bubble" data-user-id={g.user_id} onClick={() => onOpen(groups, i)}>
          <span className={`qzn-story-ring${g.has_unviewed ? '' : ' seen'}`}><Avatar src={resolveAvatarUrl(g.avatar_url)} name={g.username} size="lg" /></span>
          <small>{g.username} <TierChip tier={g.tier} showLabel={false} /></small>
        </button>
      ))}
    </div>
  );
}

export function StoryCreator({ open, onClose, onPublished }: { open: boolean; onClose(): void; onPublished(): void }) {
  const { t } = useTranslation();
  const [media, setMedia] = useState<(PickedFile & { kind: 'image' | 'video' }) | null>(null);
  const [caption, setCaption] = useState('');
  const [reading, setReading] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const choose = async (kind: 'image' | 'video') => {
    setReading(true);
    try {
      const f = await pickFile(kind === 'image' ? t('stories.chooseImage', 'Choisir une image') : t('stories.chooseVideo', 'Choisir une vidéo'), kind);
      if (f) setMedia({ ...f, kind });
    } catch (e) {
      showToast({ variant: 'danger', title: e instanceof UnsupportedFormat ? t('stories.unsupported', 'Format non supporté') : t('stories.pickFailed', 'Échec sélection'), description: e instanceof UnsupportedFormat ? e.message : errorText(e), userError: e instanceof UnsupportedFormat });
    } finally {
      setReading(false);
    }
  };
  const publish = async () => {
    if (!media || publishing) return;
    const text = caption.trim();
    if (Array.from(text).length > CAPTION_MAX) return showToast({ variant: 'warning', title: t('stories.captionTooLong', 'Caption trop longue'), description: t('stories.maxChars', 'Max {{max}} caractères.', { max: CAPTION_MAX }), userError: true });
    setPublishing(true);
    try {
      const url = media.kind === 'image' ? await postsApi.uploadImage(media.dataB64 ?? '', media.ext === 'jpg' ? 'jpeg' : media.ext) : await postsApi.uploadVideo(media.path);
      await storiesApi.create(media.kind, url, text || null);
      showToast({ variant: 'success', title: t('stories.published', 'Story publiée'), description: t('stories.publishedDesc', 'Elle expire dans 24 h.') });
      setMedia(null);
      setCaption('');
      onPublished();
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('stories.publishFailed', 'Échec publication story'), description: errorText(e) });
    } finally {
      setPublishing(false);
    }
  };
  const len = Array.from(caption).length;
  return (
    <Dialog open={open} onClose={() => !publishing && onClose()} title={t('stories.create', 'Créer une story')} description={t('stories.createHint', 'Visible 24 h dans le rail Riror de tes amis.')}>
      <div className="qzn-story-creator" data-testid="story-creator">
        {media ? (
          <div className="qzn-story-preview">
            {media.kind === 'image' ? <img src={media.preview} alt="" /> : <video src={media.preview} controls />}
            <Button size="sm" variant="ghost" onClick={() => setMedia(null)}>{t('stories.removeMedia', 'Retirer le média')}</Button>
          </div>
        ) : (
          <div className="qzn-row">
            <Button size="sm" variant="secondary" disabled={reading} onClick={() => void choose('image')} title={t('stories.chooseImage', 'Choisir une image')}>{t('stories.image', 'Image')}</Button>
            <Button size="sm" variant="secondary" disabled={reading} onClick={() => void choose('video')} title={t('stories.chooseVideo', 'Choisir une vidéo')}>{t('stories.video', 'Vidéo')}</Button>
            {reading && <small>{t('stories.reading', 'Lecture du fichier…')}</small>}
          </div>
        )}
        <textarea value={caption} maxLength={330} rows={2} placeholder={t('stories.captionHint', 'Légende (optionnelle)…')} aria-label={t('stories.caption', 'Légende')} onChange={(e) => setCaption(e.target.value)} />
        <span className={len > CAPTION_MAX ? 'qzn-counter danger' : 'qzn-counter'}>{len}/{CAPTION_MAX}</span>
        <Button disabled={!media || publishing} onClick={() => void publish()}>{publishing ? 'Publication…' : 'Publier'}</Button>
      </div>
    </Dialog>
  );
}

export function StoryViewer({ groups, start, onClose }: { groups: StoryGroup[]; start: number; onClose(): void }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const [pos, setPos] = useState({ g: start, s: 0 });
  const [progress, setProgress] = useState(0);
  const [duration, setDuration] = useState(5000);
  const [focused, setFocused] = useState(false);
  const [sending, setSending] = useState(false);
  const [reply, setReply] = useState('');
  const clock = useRef({ start: performance.now(), pausedAt: 0, paused: 0 });
  const video = useRef<HTMLVideoElement>(null);
  const group = groups[pos.g];
  const story = group?.stories[pos.s];
  const paused = focused || sending;

  const move = useCallback((dir: 1 | -1) => {
    const next = stepStory(groups, pos.g, pos.s, dir);
    if (next) setPos(next);
    else if (dir === 1) onClose();
  }, [groups, pos, onClose]);

  useEffect(() => {
    clock.current = { start: performance.now(), pausedAt: 0, paused: 0 };
    setProgress(0);
    setDuration(storyDuration(story?.media_type ?? 'image'));
  }, [pos.g, pos.s, story?.media_type]);
  useEffect(() => {
    const c = clock.current;
    if (paused) c.pausedAt = performance.now();
    else if (c.pausedAt) {
      c.paused += performance.now() - c.pausedAt;
      c.pausedAt = 0;
    }
    if (video.current) (paused ? video.current.pause() : void video.current.play().catch(() => undefined));
  }, [paused]);
  useEffect(() => {
    let frame = 0;
    const tick = () => {
      const c = clock.current;
      if (!c.pausedAt) {
        const p = Math.min(100, ((performance.now() - c.start - c.paused) / duration) * 100);
        setProgress(p);
        if (p >= 100) {
          move(1);
          return;
        }
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [duration, move]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.target as HTMLElement)?.tagName === 'INPUT') {
        if (e.key === 'Escape') (e.target as HTMLElement).blur();
        return;
      }
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      } else if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
        // The next story sits on the reading side: the left one in Arabic.
        move(readingKey(e.key) === 'ArrowRight' ? 1 : -1);
      }
    };
    window.addEventListener('keydown', onKey, true);
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.body.style.overflow = overflow;
    };
  }, [move, onClose]);

  if (!group || !story) return null;
  const mine = me !== null && Number(me) === group.user_id;
  const send = async (kind: 'emoji' | 'reply', content: string) => {
    if (sending) return;
    if (kind === 'reply') {
      content = content.trim();
      if (!content) return;
      if (Array.from(content).length > REPLY_MAX) return showToast({ variant: 'warning', title: t('stories.tooLong', 'Trop long'), description: t('stories.maxChars', 'Max {{max}} caractères.', { max: REPLY_MAX }), userError: true });
    }
    setSending(true);
    try {
      await storiesApi.react(story.id, kind, content);
      showToast({ variant: 'success', title: kind === 'emoji' ? t('stories.reactionSent', 'Réaction envoyée') : t('stories.messageSent', 'Message envoyé'), description: t('stories.to', 'À @{{username}}', { username: group.username }) });
      if (kind === 'reply') setReply('');
    } catch (e) {
      showToast({ variant: 'danger', title: t('stories.sendFailed', 'Échec envoi'), description: errorText(e) });
    } finally {
      setSending(false);
    }
  };
  return createPortal(
    <div className="qzn-story-viewer" role="dialog" aria-modal="true" aria-label={t('postExtras.story', 'Story')} data-testid="story-viewer" data-story-id={story.id}>
      <div className="qzn-story-bars">{group.stories.map((s, i) => <i key={s.id}><b style={{ width: `${i < pos.s ? 100 : i === pos.s ? progress : 0}%` }} /></i>)}</div>
      <header>
        <Avatar src={resolveAvatarUrl(group.avatar_url)} name={group.username} size="sm" /> <strong><bdi>@{group.username}</bdi></strong> <TierChip tier={group.tier} showLabel={false} />
        <small>{relativeTime(dateMs(story.created_at) || Date.now())}</small>
        <button type="button" aria-label={t('stories.close', 'Fermer')} onClick={onClose}><X size={18} /></button>
      </header>
      <div className="qzn-story-stage">
        {story.media_type === 'video'
          ? <video ref={video} key={story.id} src={story.media_url} autoPlay playsInline onLoadedMetadata={(e) => setDuration(storyDuration('video', e.currentTarget.duration))} />
          : <img key={story.id} src={story.media_url} alt={story.content ?? ''} data-testid="story-image" />}
        {story.content && <p className="qzn-story-caption">{story.content}</p>}
        <button type="button" className="qzn-story-prev" aria-label={t('stories.previous', 'Story précédente')} onClick={() => move(-1)} />
        <button type="button" className="qzn-story-next" aria-label={t('stories.next', 'Story suivante')} onClick={() => move(1)} />
      </div>
      {token && !mine && (
        <footer>
          {STORY_EMOJI.map((e) => <button key={e} type="button" disabled={sending} onClick={() => void send('emoji', e)}>{e}</button>)}
          <input value={reply} maxLength={550} placeholder={t('stories.reply', 'Répondre à @{{username}}…', { username: group.username })} onFocus={() => setFocused(true)} onBlur={() => setFocused(false)} onChange={(e) => setReply(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && void send('reply', reply)} />
        </footer>
      )}
    </div>,
    document.body,
  );
}
