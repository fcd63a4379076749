// "Créer un post": text, image, video, poll, article and gallery posts with
// their reach and audience, ending in one posts_create call.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BarChart3, FileText, Film, Image as ImageIcon, LayoutGrid, Type, X } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useGeoscopeStore } from '../../shell/geoscope';
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';
import { trackActivity } from '../activity';
import { postsApi } from '../api';
import { groupDirectoryApi } from '../areaCalls';
import { MAX_EXTRA_IMAGES, MAX_GALLERY, MAX_STICKERS, useComposerStore, type PostType, type TargetScope, type Visibility } from '../stores/composer';
import { useProfilesStore } from '../stores/profiles';
import { mediaLinks, type ClipSource, type RecordingSource } from '../served';
import { clipLine, composeImage, recordingLength, SNAP_BACKGROUNDS, SNAP_COLOURS, SNAP_FONTS } from './compose';
import { canPublish, limitOf, POLL_DURATIONS, pollOptionsToSend, videoContent } from './composerRules';
import { EmojiPicker } from './EmojiPicker';
import { pickFile, UnsupportedFormat, videoMime } from './files';
import { isWebUrl, videoEmbed, withStat } from './model';
import { appHost } from './LinkPreview';
import { fr as postsTexts } from './texts';
import { editorText, RichEditor, type RichEditorHandle } from './RichEditor';

const REACH_NAMES: Record<TargetScope, string> = postsTexts.postReach;

const TYPES: [PostType, string, JSX.Element][] = [
  ['TEXT', 'Texte', <Type size={14} />],
  ['IMAGE', 'Image', <ImageIcon size={14} />],
  ['VIDEO', 'Vidéo', <Film size={14} />],
  ['POLL', 'Sondage', <BarChart3 size={14} />],
  ['ARTICLE', 'Article', <FileText size={14} />],
  ['GALLERY', 'Galerie', <LayoutGrid size={14} />],
];
const AUDIENCES: [Visibility, string][] = [['public', 'Tout le monde'], ['friends', 'Amis'], ['followers', 'Abonnés']];
// The French names of the image text's colours and backgrounds; the others are names of the palette.
const SNAP_NAME_KEYS: Record<string, string> = { Blanc: 'postExtras.snapWhite', Rouge: 'postExtras.snapRed', Noir: 'postExtras.snapBlack', Aucun: 'postExtras.swatchNone' };
const snapName = (french: string) => (SNAP_NAME_KEYS[french] ? tr(SNAP_NAME_KEYS[french], french) : french);
const STICKERS = ['😂', '🔥', '😎', '💯', '🎮', '🏆', '❤️', '👀', '💀', '🚀', '⚡', '🎯'];
const LETTERS = ['A', 'B', 'C', 'D'];

interface Suggestion { label: string; insert: string; userId?: string }
function triggerAtCaret(): { trigger: '@' | '#'; text: string; node: Text; start: number } | null {
  const sel = window.getSelection();
  const node = sel?.anchorNode;
  if (!sel || !node || node.nodeType !== Node.TEXT_NODE) return null;
  const before = (node.textContent ?? '').slice(0, sel.anchorOffset);
  const m = /(^|\s)([@#])([\p{L}\p{N}_]*)$/u.exec(before);
  return m ? { trigger: m[2] as '@' | '#', text: m[3], node: node as Text, start: before.length - m[3].length - 1 } : null;
}

/** Mention and hashtag suggestions at the caret, inserted as marked elements. */
function useMentions(onInserted: () => void) {
  const { t } = useTranslation();
  const [list, setList] = useState<{ title: string; items: Suggestion[]; busy: boolean } | null>(null);
  const [active, setActive] = useState(0);
  const query = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const at = useRef<ReturnType<typeof triggerAtCaret>>(null);
  const check = () => {
    const t = triggerAtCaret();
    at.current = t;
    clearTimeout(timer.current);
    if (!t || !t.text) return setList(null);
    const id = ++query.current;
    setList({ title: t.trigger === '@' ? 'Mentions' : 'Hashtags', items: [], busy: true });
    timer.current = setTimeout(async () => {
      try {
        const r = await groupDirectoryApi.search(`${t.trigger}${t.text}`, 6);
        if (id !== query.current) return;
        const items = t.trigger === '@'
          ? r.users.map((u) => ({ label: `@${u.username}`, insert: `@${u.username}`, userId: String(u.user_id) }))
          : r.tags.map((g) => ({ label: `#${g.tag}`, insert: `#${g.tag}` }));
        setActive(0);
        setList({ title: t.trigger === '@' ? 'Mentions' : 'Hashtags', items: items.slice(0, 6), busy: false });
      } catch {
        if (id === query.current) setList((l) => (l ? { ...l, items: [], busy: false } : l));
      }
    }, 160);
  };
  const insert = (s: Suggestion) => {
    const t = at.current;
    if (!t) return;
    const range = document.createRange();
    range.setStart(t.node, t.start);
    range.setEnd(t.node, t.start + 1 + t.text.length);
    range.deleteContents();
    const el = document.createElement('span');
    el.className = s.userId ? 'mention' : 'hashtag';
    if (s.userId) el.dataset.userId = s.userId;
    el.textContent = s.insert;
    const space = document.createTextNode('\u00a0');
    range.insertNode(space);
    range.insertNode(el);
    const sel = window.getSelection();
    const after = document.createRange();
    after.setStartAfter(space);
    sel?.removeAllRanges();
    sel?.addRange(after);
    setList(null);
    onInserted();
  };
  const onKey = (e: React.KeyboardEvent): boolean => {
    if (!list || !list.items.length) return false;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((a) => (a + (e.key === 'ArrowDown' ? 1 : -1) + list.items.length) % list.items.length);
      return true;
    }
    if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      insert(list.items[active]);
      return true;
    }
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setList(null);
      return true;
    }
    return false;
  };
  return { check, onKey, view: list && (
    <div className="qzn-popover qzn-mentions" role="listbox" aria-label={list.title}>
      <header>{list.title}</header>
      {list.busy ? <p>{t('postExtras.searching', 'Recherche…')}</p> : list.items.length === 0 ? <p>{t('postExtras.noResult', 'Aucun résultat')}</p> : list.items.map((s, i) => (
        <button key={s.insert} type="button" role="option" aria-selected={i === active} onMouseDown={(e) => { e.preventDefault(); insert(s); }}>{s.label}</button>
      ))}
    </div>
  ) };
}

function ImageEditor() {
  const { t } = useTranslation();
  const c = useComposerStore();
  const a = c.actions;
  const box = useRef<HTMLDivElement>(null);
  const drag = (e: React.PointerEvent, apply: (x: number, y: number) => void) => {
    e.preventDefault();
    const move = (ev: PointerEvent) => {
      const r = box.current?.getBoundingClientRect();
      if (!r) return;
      apply(Math.min(100, Math.max(0, ((ev.clientX - r.left) / r.width) * 100)), Math.min(100, Math.max(0, ((ev.clientY - r.top) / r.height) * 100)));
    };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  if (!c.media || c.media.kind !== 'image') return null;
  return (
    <div className="qzn-image-editor">
      <div className="qzn-image-stage" ref={box}>
        <img src={c.media.preview} alt="" />
        {c.snapText.text && (
          <span className="qzn-snap-text" style={{ left: `${c.snapText.xPct}%`, top: `${c.snapText.yPct}%`, color: SNAP_COLOURS[c.snapText.color]?.[1], background: SNAP_BACKGROUNDS[c.snapText.bg]?.[1], fontFamily: SNAP_FONTS[c.snapText.font]?.[1] }}
            onPointerDown={(e) => drag(e, (x, y) => a.setSnapText({ xPct: x, yPct: y }))}>{c.snapText.text}</span>
        )}
        {c.stickers.map((s) => (
          <span key={s.id} className="qzn-sticker" style={{ left: `${s.xPct}%`, top: `${s.yPct}%` }} onPointerDown={(e) => drag(e, (x, y) => a.updateSticker(s.id, { xPct: x, yPct: y }))} onDoubleClick={() => a.removeSticker(s.id)}>{s.emoji}</span>
        ))}
      </div>
      <div className="qzn-row">
        <input value={c.snapText.text} maxLength={80} placeholder={t('composer.form.imageText', 'Texte sur l\'image')} aria-label={t('composer.form.imageText', 'Texte sur l\'image')} onChange={(e) => a.setSnapText({ text: e.target.value })} />
        <select aria-label={t('composer.form.font', 'Police')} value={c.snapText.font} onChange={(e) => a.setSnapText({ font: e.target.value })}>{Object.entries(SNAP_FONTS).map(([k, [l]]) => <option key={k} value={k}>{l}</option>)}</select>
        <select aria-label={t('composer.form.colour', 'Couleur')} value={c.snapText.color} onChange={(e) => a.setSnapText({ color: e.target.value })}>{Object.entries(SNAP_COLOURS).map(([k, [l]]) => <option key={k} value={k}>{snapName(l)}</option>)}</select>
        <select aria-label={t('composer.form.background', 'Fond')} value={c.snapText.bg} onChange={(e) => a.setSnapText({ bg: e.target.value })}>{Object.entries(SNAP_BACKGROUNDS).map(([k, [l]]) => <option key={k} value={k}>{snapName(l)}</option>)}</select>
      </div>
      <div className="qzn-row qzn-stickers">
        {STICKERS.map((s) => <button key={s} type="button" onClick={() => (c.stickers.length >= MAX_STICKERS ? showToast({ variant: 'warning', title: t('composer.form.limitTitle', 'Limite atteinte'), description: t('composer.form.limitDesc', 'Max 12 stickers par post.'), userError: true }) : a.addSticker(s))}>{s}</button>)}
      </div>
      <div className="qzn-row">
        {c.extraImages.map((src, i) => <span key={i} className="qzn-extra"><img src={src} alt="" /><button type="button" aria-label={t('composer.form.remove', 'Retirer')} onClick={() => a.removeExtraImage(i)}><X size={12} /></button></span>)}
        {c.extraImages.length < MAX_EXTRA_IMAGES && <Button size="sm" variant="ghost" onClick={async () => {
          try {
            const f = await pickFile(t('composer.form.addImage', 'Ajouter une image'), 'image');
            if (f) a.addExtraImage(f.preview);
          } catch (e) {
            showToast({ variant: 'danger', title: e instanceof UnsupportedFormat ? t('composer.form.unsupported', 'Format non supporté') : t('composer.form.pickFailed', 'Échec sélection'), description: e instanceof UnsupportedFormat ? e.message : errorText(e) });
          }
        }}>{t('composer.form.addImage', 'Ajouter une image')}</Button>}
        <small>{1 + c.extraImages.length}/4</small>
      </div>
    </div>
  );
}

function GalleryEditor() {
  const { t } = useTranslation();
  const c = useComposerStore();
  const [link, setLink] = useState('');
  const add = async (kind: 'image' | 'video') => {
    try {
      const f = await pickFile(kind === 'image' ? t('composer.form.addImages', 'Ajouter des images') : t('composer.form.addVideos', 'Ajouter des vidéos'), kind);
      if (f) c.actions.addGalleryItem({ kind, preview: f.preview, path: f.path, ext: f.ext, name: f.name, url: '', embedSrc: null, title: f.name, dataB64: f.dataB64 });
    } catch (e) {
      showToast({ variant: 'danger', title: kind === 'image' ? t('composer.form.imageFailed', 'Échec ajout image') : t('composer.form.videoFailed', 'Échec ajout vidéo'), description: e instanceof UnsupportedFormat ? t('composer.form.unsupportedDetail', 'Format non supporté : {{detail}}', { detail: e.message }) : errorText(e) });
    }
  };
  const addLink = () => {
    const url = link.trim();
    if (!isWebUrl(url)) return showToast({ variant: 'warning', title: t('composer.form.badLink', 'Lien invalide'), description: t('composer.form.badLinkDesc', 'Colle une URL http(s) valide.'), userError: true });
    const embed = videoEmbed(url, appHost());
    c.actions.addGalleryItem({ kind: 'link', preview: '', path: '', ext: '', name: '', url, embedSrc: embed?.src ?? null, title: embed ? t('postExtras.videoLink', 'Lien vidéo') : url });
    setLink('');
  };
  const full = c.gallery.length >= MAX_GALLERY;
  return (
    <div className="qzn-gallery-editor" data-testid="gallery-editor">
      <div className="qzn-row">
        <Button size="sm" variant="secondary" disabled={full} onClick={() => void add('image')}>{t('composer.form.addImages', 'Ajouter des images')}</Button>
        <Button size="sm" variant="secondary" disabled={full} onClick={() => void add('video')}>{t('composer.form.addVideos', 'Ajouter des vidéos')}</Button>
        <small>{c.gallery.length}/{MAX_GALLERY}</small>
      </div>
      <div className="qzn-row">
        <input value={link} placeholder="https://…" aria-label={t('composer.form.link', 'Lien')} onChange={(e) => setLink(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), addLink())} />
        <Button size="sm" variant="ghost" disabled={full} onClick={addLink}>{t('composer.form.addLink', 'Ajouter le lien')}</Button>
      </div>
      <ul>{c.gallery.map((g) => <li key={g.id}>{g.kind === 'image' && <img src={g.preview} alt="" />}{g.kind === 'link' ? (g.embedSrc ? t('composer.form.videoLink', 'Lien vidéo') : t('composer.form.link', 'Lien')) : g.kind === 'video' ? t('composer.form.video', 'Vidéo') : ''} <span>{g.title || g.url}</span><button type="button" aria-label={t('composer.form.remove', 'Retirer')} onClick={() => c.actions.removeGalleryItem(g.id)}><X size={12} /></button></li>)}</ul>
    </div>
  );
}

type SourceList<T> = { kind: 'closed' } | { kind: 'loading' } | { kind: 'ready'; rows: T[] };

/** The video sources besides a file: the user's recordings on the media
 *  server (chosen as the post's hosted video) and the clips of the linked
 *  clip-service account (whose address goes into the text). */
function VideoSources({ onClip }: { onClip: (clip: ClipSource) => void }) {
  const { t } = useTranslation();
  const c = useComposerStore();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [recordings, setRecordings] = useState<SourceList<RecordingSource>>({ kind: 'closed' });
  const [clips, setClips] = useState<SourceList<ClipSource>>({ kind: 'closed' });
  const alive = useRef(true);
  useEffect(() => () => {
    alive.current = false;
  }, []);
  const openRecordings = async () => {
    if (recordings.kind !== 'closed') return setRecordings({ kind: 'closed' });
    if (!userId) return showToast({ variant: 'warning', title: t('composer.form.signedOut', 'Non connecté'), description: t('composer.sources.signedOut'), userError: true });
    setRecordings({ kind: 'loading' });
    try {
      const rows = await mediaLinks().recordings(userId);
      if (alive.current) setRecordings({ kind: 'ready', rows });
    } catch (e) {
      if (alive.current) setRecordings({ kind: 'closed' });
      showToast({ variant: 'danger', title: t('composer.sources.recordingsFailed'), description: errorText(e) || (e instanceof Error ? e.message : '') });
    }
  };
  const openClips = async () => {
    if (clips.kind !== 'closed') return setClips({ kind: 'closed' });
    setClips({ kind: 'loading' });
    try {
      const rows = (await mediaLinks().clips()).filter((r) => r.directUrl.trim());
      if (alive.current) setClips({ kind: 'ready', rows });
    } catch (e) {
      if (alive.current) setClips({ kind: 'closed' });
      showToast({ variant: 'danger', title: t('composer.sources.clipsFailed'), description: errorText(e) });
    }
  };
  const pick = (r: RecordingSource) => {
    if (!userId) return;
    c.actions.setRemoteVideo({ url: mediaLinks().recordingUrl(r.id, userId), title: r.title || r.id });
    setRecordings({ kind: 'closed' });
  };
  return (
    <div className="qzn-video-sources" data-testid="composer-video-sources">
      {c.remoteVideo && (
        <div className="qzn-row" data-testid="composer-remote-video">
          <span>{t('composer.sources.chosen', { title: c.remoteVideo.title })}</span>
          <Button size="sm" variant="ghost" onClick={() => c.actions.setRemoteVideo(null)}>{t('composer.sources.remove')}</Button>
        </div>
      )}
      <div className="qzn-row">
        <Button size="sm" variant="secondary" aria-expanded={recordings.kind !== 'closed'} onClick={() => void openRecordings()} data-testid="composer-recordings">{t('composer.sources.recordings')}</Button>
        <Button size="sm" variant="secondary" aria-expanded={clips.kind !== 'closed'} onClick={() => void openClips()} data-testid="composer-medal-clips">{t('composer.sources.medalClips')}</Button>
      </div>
      {recordings.kind === 'loading' && <small>{t('composer.sources.loading')}</small>}
      {recordings.kind === 'ready' && (!recordings.rows.length ? <small>{t('composer.sources.noRecording')}</small> : (
        <ul className="qzn-source-list" data-testid="composer-recording-list">
          {recordings.rows.map((r) => (
            <li key={r.id} className="qzn-row" data-recording-id={r.id}>
              <span>{r.title || r.id}</span>
              <small>{[r.game, recordingLength(r.durationMs)].filter(Boolean).join(' · ')}</small>
              <Button size="sm" variant="ghost" onClick={() => pick(r)}>{t('composer.sources.choose')}</Button>
            </li>
          ))}
        </ul>
      ))}
      {clips.kind === 'loading' && <small>{t('composer.sources.loading')}</small>}
      {clips.kind === 'ready' && (!clips.rows.length ? <small>{t('composer.sources.noClip')}</small> : (
        <ul className="qzn-source-list" data-testid="composer-clip-list">
          {clips.rows.map((clip, i) => (
            <li key={`${clip.contentId}-${i}`} className="qzn-row" data-content-id={clip.contentId}>
              <span>{clip.title}</span>
              <small>{[recordingLength(clip.lengthSeconds * 1000), t('composer.sources.views', { count: clip.views })].join(' · ')}</small>
              <Button size="sm" variant="ghost" onClick={() => { onClip(clip); setClips({ kind: 'closed' }); }}>{t('composer.sources.choose')}</Button>
            </li>
          ))}
        </ul>
      ))}
    </div>
  );
}

export function PostComposer() {
  const { t } = useTranslation();
  const c = useComposerStore();
  const a = c.actions;
  const token = useAuthStore((s) => s.token);
  const ownId = useAuthStore((s) => s.user?.id ?? '');
  const profile = useProfilesStore((s) => s.profilesById[ownId]);
  const geo = useGeoscopeStore();
  const composerRequest = useNavigationStore((s) => s.composerRequest);
  const editor = useRef<RichEditorHandle>(null);
  const [text, setText] = useState('');
  const [publishing, setPublishing] = useState(false);
  const [placeOpen, setPlaceOpen] = useState(false);
  const mentions = useMentions(() => {
    const el = editor.current?.element();
    if (el) {
      setText(editorText(el));
      a.setBody(el.innerHTML);
    }
  });

  useEffect(() => {
    if (composerRequest) a.openCreator(composerRequest.type as PostType | undefined);
  }, [composerRequest, a]);
  // The editor keeps what was typed when the dialog closes and opens again.
  useEffect(() => {
    if (c.open && c.body && editor.current?.element()?.innerHTML === '') editor.current.setHtml(c.body);
  }, [c.open]);

  const city = c.customCity ?? (profile?.city || null);
  const country = c.customCountry ?? (profile?.country || null);
  const limit = limitOf(c.type);
  const tooLong = Array.from(text).length > limit;
  const enabled = canPublish({ type: c.type, text, hasImage: c.media?.kind === 'image', hasVideo: c.media?.kind === 'video' || !!c.remoteVideo, poll: c.poll, articleTitle: c.articleTitle, gallery: c.gallery, publishing });

  const publish = async () => {
    if (!enabled) return;
    if (!token) return showToast({ variant: 'warning', title: t('composer.form.signedOut', 'Non connecté'), description: t('composer.form.signedOutPublish', 'Reconnecte-toi pour publier.'), userError: true });
    setPublishing(true);
    try {
      let mediaType: string | null = null;
      let mediaUrl: string | null = null;
      let content = text;
      let gallery: { kind: string; url: string; embedSrc?: string; title: string }[] | null = null;
      if (c.type === 'IMAGE' && c.media) {
        const b64 = await composeImage(c.media.preview, c.extraImages, c.snapText, c.stickers);
        mediaUrl = await postsApi.uploadImage(b64, 'jpeg');
        mediaType = 'image';
      } else if (c.type === 'VIDEO') {
        mediaUrl = c.remoteVideo ? c.remoteVideo.url : await postsApi.uploadVideo(c.media?.path ?? '');
        mediaType = 'video';
        content = videoContent(c.snapText.text, content);
      } else if (c.type === 'POLL') {
        mediaType = 'poll';
        if (!content) content = c.poll.question.trim();
      } else if (c.type === 'ARTICLE') mediaType = 'article';
      else if (c.type === 'GALLERY') {
        mediaType = 'gallery';
        gallery = [];
        for (const g of c.gallery) {
          if (g.kind === 'link') gallery.push({ kind: 'link', url: g.url, ...(g.embedSrc ? { embedSrc: g.embedSrc } : {}), title: g.title });
          else if (g.kind === 'image') gallery.push({ kind: 'image', url: await postsApi.uploadImage(g.dataB64 ?? '', ['png', 'webp'].includes(g.ext) ? g.ext : 'jpeg'), title: g.name });
          else gallery.push({ kind: 'video', url: await postsApi.uploadVideo(g.path), title: g.name });
        }
        if (!gallery.length) throw new Error(tr('postExtras.emptyGallery', 'Galerie vide après traitement des médias.'));
      }
      content = withStat(content, c.liveStat);
      const inChannel = c.targetScope === 'channel';
      const placeless = inChannel || c.targetScope === 'world';
      await postsApi.create({
        content, scope: c.targetScope, city: placeless ? null : city, department: null, country: placeless ? null : country, mediaType, mediaUrl,
        pollQuestion: c.type === 'POLL' ? c.poll.question.trim() : null, pollOptions: c.type === 'POLL' ? pollOptionsToSend(c.poll) : null, pollDurationHours: c.type === 'POLL' ? c.poll.durationHours : null,
        channelId: inChannel ? Number(c.activeChannelId) : null, articleTitle: c.type === 'ARTICLE' ? c.articleTitle.trim() : null, articleCoverUrl: c.type === 'ARTICLE' ? c.articleCoverUrl.trim() || null : null,
        gallery, visibility: inChannel ? 'public' : c.postVisibility,
      });
      showToast({ variant: 'success', title: t('composer.form.published', 'Post publié'), description: inChannel ? t('composer.form.reachChannel', 'Portée : channel') : t('composer.form.reach', 'Portée : {{scope}}', { scope: reachName(c.targetScope) }) });
      trackActivity('post_create');
      window.dispatchEvent(new CustomEvent('qu3nzo:quest-event', { detail: { event: 'post:created', city, country } }));
      a.notifyPublished();
      a.reset();
      editor.current?.clear();
      setText('');
    } catch (e) {
      showToast({ variant: 'danger', title: t('composer.form.publishFailed', 'Échec publication'), description: errorText(e) || (e instanceof Error ? e.message : '') });
    } finally {
      setPublishing(false);
    }
  };

  // A clip of the linked clip service goes into the text on a line of its
  // own; the post becomes a text post, whose card embeds the clip.
  const addClip = (clip: ClipSource) => {
    const el = editor.current?.element();
    if (!el) return;
    const line = clipLine(editorText(el), clip.directUrl);
    if (!line) return;
    if (!editorText(el)) el.replaceChildren();
    el.appendChild(document.createTextNode(line));
    setText(editorText(el));
    a.setBody(el.innerHTML);
    a.setType('TEXT');
    showToast({ variant: 'success', title: t('composer.sources.clipAddedTitle'), description: t('composer.sources.clipAddedDesc') });
  };

  const chooseMedia = async (kind: 'image' | 'video') => {
    try {
      const f = await pickFile(kind === 'image' ? t('composer.form.chooseImage', 'Choisir une image') : t('composer.form.chooseVideo', 'Choisir une vidéo'), kind);
      if (f) a.setMedia({ kind, path: f.path, ext: f.ext, name: f.name, preview: kind === 'video' ? f.preview : f.preview, dataB64: f.dataB64 });
    } catch (e) {
      showToast({ variant: 'danger', title: e instanceof UnsupportedFormat ? t('composer.form.unsupported', 'Format non supporté') : t('composer.form.pickFailed', 'Échec sélection'), description: e instanceof UnsupportedFormat ? e.message : errorText(e) });
    }
  };

  // The reach named for the user: the place itself when the profile has it.
  function reachName(scope: TargetScope): string {
    if (scope === 'city' && city) return city;
    if (scope === 'country' && country) return country;
    return t(`postReach.${scope}`, REACH_NAMES[scope]);
  }

  const scopes: [TargetScope, string, boolean][] = c.targetScope === 'channel' ? [['channel', t('composer.form.scopes.channel', 'Channel'), true]] : [
    ['city', city ? `📍 ${city}` : t('composer.form.scopes.cityMissing', '📍 Ville (profil incomplet)'), !!city], ['country', country ? `🌍 ${country}` : t('composer.form.scopes.countryMissing', '🌍 Pays (profil incomplet)'), !!country], ['world', t('composer.form.scopes.world', '✨ Monde'), true],
  ];
  return (
    <Dialog open={c.open} onClose={a.close} title={t('composer.form.title', 'Créer un post')} size="lg">
      <div className="qzn-composer" data-testid="composer" data-type={c.type}>
        <div className="qzn-chips" role="tablist" aria-label={t('composer.form.typeLabel', 'Type de post')}>
          {TYPES.map(([type, label, icon]) => <button key={type} type="button" role="tab" aria-selected={c.type === type} data-type={type} onClick={() => a.setType(type)}>{icon} {t(`composer.form.types.${type}`, label)}</button>)}
        </div>
        {c.type === 'ARTICLE' && (
          <>
            <input className="qzn-article-title" value={c.articleTitle} maxLength={255} placeholder={t('composer.form.articleTitle', 'Titre de l\'article')} aria-label={t('composer.form.articleTitle', 'Titre de l\'article')} onChange={(e) => a.setArticleTitle(e.target.value)} />
            <input value={c.articleCoverUrl} maxLength={500} placeholder={t('composer.form.coverUrl', 'URL de couverture (optionnel)')} aria-label={t('composer.form.coverUrlLabel', 'URL de couverture')} onChange={(e) => a.setArticleCoverUrl(e.target.value)} />
          </>
        )}
        {c.type === 'POLL' && (
          <div className="qzn-poll-editor" data-testid="poll-editor">
            <input value={c.poll.question} maxLength={280} placeholder={t('composer.form.question', 'Question')} aria-label={t('composer.form.questionLabel', 'Question du sondage')} onChange={(e) => a.updatePoll({ question: e.target.value })} />
            {c.poll.options.map((o, i) => (
              <div key={i} className="qzn-row">
                <b>{LETTERS[i]}</b>
                <input value={o} maxLength={80} aria-label={t('composer.form.option', 'Option {{letter}}', { letter: LETTERS[i] })} onChange={(e) => a.updatePoll({ options: c.poll.options.map((x, j) => (j === i ? e.target.value : x)) })} />
                {c.poll.options.length > 2 && <button type="button" aria-label={t('composer.form.removeOption', 'Retirer l\'option {{letter}}', { letter: LETTERS[i] })} onClick={() => a.updatePoll({ options: c.poll.options.filter((_, j) => j !== i) })}><X size={12} /></button>}
              </div>
            ))}
            {c.poll.options.length < 4 && <Button size="sm" variant="ghost" onClick={() => a.updatePoll({ options: [...c.poll.options, ''] })}>{t('composer.form.addOption', 'Ajouter une option')}</Button>}
            <div className="qzn-chips">{POLL_DURATIONS.map(([l, h]) => <button key={h} type="button" aria-pressed={c.poll.durationHours === h} onClick={() => a.updatePoll({ durationHours: h })}>{t(`composer.form.durations.${h}`, l)}</button>)}</div>
            <small>{t('composer.form.pollSummary', 'Sondage — {{duration}}', { duration: t(`composer.form.durations.${c.poll.durationHours}`, POLL_DURATIONS.find(([, h]) => h === c.poll.durationHours)?.[0] ?? '') })}</small>
          </div>
        )}
        <div className="qzn-composer-editor">
          <RichEditor ref={editor} ariaLabel={t('composer.form.contentLabel', 'Contenu du post')} placeholder={c.type === 'ARTICLE' ? t('composer.form.articlePlaceholder', 'Rédige ton article…') : t('composer.form.placeholder', 'Quoi de neuf ?')} minHeight={c.type === 'ARTICLE' ? 200 : 90} maxHeight={c.type === 'ARTICLE' ? 420 : 220} testId="composer-editor"
            onChange={(html, t) => { a.setBody(html); setText(t); }} onInput={mentions.check}
            onKeyDown={(e) => {
              if (mentions.onKey(e)) return;
              if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
                e.preventDefault();
                void publish();
              }
            }} />
          {mentions.view}
          <div className="qzn-comment-tools">
            <EmojiPicker onPick={(ch) => (ch.kind === 'char' ? editor.current?.insertChar(ch.value) : editor.current?.insertImage(ch.src, `:${ch.shortcode}:`))} />
            <span className={tooLong ? 'qzn-counter danger' : 'qzn-counter'}>{tooLong ? t('composer.form.tooLong', 'Trop long (max {{limit}} caractères)', { limit }) : `${Array.from(text).length}/${limit}`}</span>
          </div>
        </div>
        {c.type === 'IMAGE' && (c.media?.kind === 'image' ? <><ImageEditor /><Button size="sm" variant="ghost" onClick={() => a.setMedia(null)}>{t('composer.form.removeMedia', 'Retirer le média')}</Button></> : (
          <div className="qzn-row"><Button size="sm" variant="secondary" onClick={() => void chooseMedia('image')}>{t('composer.form.chooseImage', 'Choisir une image')}</Button><small>{t('composer.form.imageFormats', 'png · jpg · webp (8 Mo max)')}</small></div>
        ))}
        {c.type === 'VIDEO' && (c.media?.kind === 'video' ? (
          <div className="qzn-video-preview"><video controls><source src={c.media.preview} type={videoMime(c.media.ext)} /></video>
            <input value={c.snapText.text} maxLength={80} placeholder={t('composer.form.videoText', 'Texte sur la vidéo')} aria-label={t('composer.form.videoText', 'Texte sur la vidéo')} onChange={(e) => a.setSnapText({ text: e.target.value })} />
            <Button size="sm" variant="ghost" onClick={() => a.setMedia(null)}>{t('composer.form.removeMedia', 'Retirer le média')}</Button></div>
        ) : (
          <>
            <div className="qzn-row"><Button size="sm" variant="secondary" onClick={() => void chooseMedia('video')}>{t('composer.form.chooseVideo', 'Choisir une vidéo')}</Button><small>{t('composer.form.videoFormats', 'mp4 · webm · mov (80 Mo max)')}</small></div>
            <VideoSources onClip={addClip} />
          </>
        ))}
        {c.type === 'GALLERY' && <GalleryEditor />}
        <div className="qzn-composer-reach">
          <div className="qzn-chips" role="radiogroup" aria-label={t('composer.form.reachLabel', 'Portée')}>
            {scopes.map(([s, label, ok]) => <button key={s} type="button" role="radio" aria-checked={c.targetScope === s} disabled={!ok} onClick={() => a.setTargetScope(s)}>{label}</button>)}
          </div>
          {c.targetScope !== 'channel' && (
            <div className="qzn-chips" role="radiogroup" aria-label={t('composer.form.audienceLabel', 'Audience')}>
              {AUDIENCES.map(([v, label]) => <button key={v} type="button" role="radio" aria-checked={c.postVisibility === v} data-visibility={v} onClick={() => a.setPostVisibility(v)}>{t(`composer.form.audiences.${v}`, label)}</button>)}
            </div>
          )}
          {geo.kind !== 'world' && c.targetScope !== 'channel' && (
            <div className="qzn-composer-place">
              <span>{t('composer.form.from', 'Depuis {{place}}', { place: city || country || t('composer.form.yourLocation', 'ta localisation') })}</span>
              <button type="button" className="qzn-link" onClick={() => setPlaceOpen(!placeOpen)}>{t('composer.form.changePlace', 'Changer de lieu')}</button>
              {placeOpen && (
                <div className="qzn-row">
                  <input placeholder={t('composer.form.city', 'Ville')} aria-label={t('composer.form.city', 'Ville')} value={c.customCity ?? ''} onChange={(e) => a.setCustomLocation(e.target.value || null, c.customCountry)} />
                  <input placeholder={t('composer.form.country', 'Pays')} aria-label={t('composer.form.country', 'Pays')} maxLength={80} value={c.customCountry ?? ''} onChange={(e) => a.setCustomLocation(c.customCity, e.target.value || null)} />
                  <small>{c.customCity || c.customCountry ? t('composer.form.customPlace', 'Lieu personnalisé') : t('composer.form.cityMissingHint', 'Ville absente — saisie libre acceptée')}</small>
                  <button type="button" className="qzn-link" onClick={() => a.setCustomLocation(null, null)}>{t('composer.form.useMyCity', 'Utiliser ma ville')}</button>
                </div>
              )}
            </div>
          )}
        </div>
        <footer className="qzn-row">
          <Button variant="ghost" onClick={a.close}>{t('composer.form.cancel', 'Annuler')}</Button>
          <Button disabled={!enabled} onClick={() => void publish()} data-testid="composer-publish">{publishing ? t('composer.form.publishing', 'Publication…') : t('composer.form.publish', 'Publier')}</Button>
        </footer>
      </div>
    </Dialog>
  );
}

export default PostComposer;
