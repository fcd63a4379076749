// The conversation of one post: its text above the comment thread, and a
// rich comment editor with colours, emoji and one picture or video.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ImagePlus, MoreHorizontal, Film, Palette, Highlighter, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, DropdownMenu, EmptyState, SafeHtml, Spinner, StyledUserName, TierChip, resolveAvatarUrl } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { formatPostedAt } from '../../shell/i18n/time';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { slotComponent } from '../../shell/slots';
import { commentsApi, postsApi } from '../api';
import { EmojiPicker } from './EmojiPicker';
import { pickFile, UnsupportedFormat } from './files';
import { LinkPreview } from './LinkPreview';
import type { PostComment } from '../../generated/social.records';
import { extractStat, firstUrl, plainText, toggledReaction, toSummary, type Post } from './model';
import { ReactionChips, ReactionPicker } from './Reactions';
import { RichEditor, type RichEditorHandle } from './RichEditor';

// The report dialog and the translation line come from the slots the staff and AI areas fill.
const ReportDialog = slotComponent('reportDialog', 'report');
const InlineTranslate = slotComponent('inlineTranslate', 'translate');

export const COMMENT_MAX = 1000;
export const COLOURS: [string, string | null][] = [['Défaut', null], ['Acid', '#00ff9d'], ['Ice', '#00d9ff'], ['Hot', '#ff3b3b'], ['Gold', '#ffd166'], ['Pink', '#ff5fb0'], ['Violet', '#b48bff']];
export const HIGHLIGHTS: [string, string | null][] = [['Aucun', null], ['Acid', 'rgba(0,255,157,0.30)'], ['Ice', 'rgba(0,217,255,0.30)'], ['Hot', 'rgba(255,59,59,0.30)'], ['Gold', 'rgba(255,209,102,0.30)']];

export interface Comment {
  id: number; post_id: number; user_id: number; username: string; avatar_url: string | null; author_username_style: string | null; author_tier: string;
  content: string; created_at: string; media_url: string | null; media_type: string | null; my_reactions: string[]; reactions_summary: Record<string, number>;
}
// An empty media address is no media.
const toComment = (r: PostComment): Comment => ({
  id: r.id, post_id: r.post_id, user_id: r.user_id, username: r.username, avatar_url: r.avatar_url, author_username_style: r.author_username_style, author_tier: r.author_tier,
  content: r.content, created_at: r.created_at, media_url: r.media_url || null, media_type: r.media_type, my_reactions: r.my_reactions, reactions_summary: toSummary(r.reactions_summary),
});

function Palettes({ editor }: { editor: React.RefObject<RichEditorHandle | null> }) {
  const [open, setOpen] = useState<'colour' | 'highlight' | null>(null);
  const { t } = useTranslation();
  const list = open === 'colour' ? COLOURS : HIGHLIGHTS;
  const swatchName = (name: string) => (name === 'Défaut' ? t('postExtras.swatchDefault', 'Défaut') : name === 'Aucun' ? t('postExtras.swatchNone', 'Aucun') : name);
  return (
    <span className="qzn-palettes">
      <button type="button" className="qzn-post-action" aria-label={t('postViewer.textColour', 'Couleur du texte')} title={t('postViewer.textColour', 'Couleur du texte')} onMouseDown={(e) => e.preventDefault()} onClick={() => setOpen(open === 'colour' ? null : 'colour')}><Palette size={16} /></button>
      <button type="button" className="qzn-post-action" aria-label={t('postViewer.highlight', 'Surligner')} title={t('postViewer.highlight', 'Surligner')} onMouseDown={(e) => e.preventDefault()} onClick={() => setOpen(open === 'highlight' ? null : 'highlight')}><Highlighter size={16} /></button>
      {open && (
        <span className="qzn-popover qzn-swatches" role="menu">
          {list.map(([name, value]) => (
            <button key={name} type="button" role="menuitem" title={swatchName(name)} aria-label={swatchName(name)} style={{ background: value ?? 'transparent' }} onMouseDown={(e) => e.preventDefault()}
              onClick={() => { if (open === 'colour') editor.current?.colour(value); else editor.current?.highlight(value); setOpen(null); }} />
          ))}
        </span>
      )}
    </span>
  );
}

function CommentItem({ c, own, signedIn, onChange, onDelete, onReact }: { c: Comment; own: boolean; signedIn: boolean; onChange(c: Comment): void; onDelete(c: Comment): void; onReact(c: Comment, kind: string): void }) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const [reporting, setReporting] = useState(false);
  const { t } = useTranslation();
  const text = plainText(c.content);
  const link = firstUrl(text);
  const save = async () => {
    const next = draft.trim();
    if (!next || next === text) return setEditing(false);
    if (Array.from(next).length > COMMENT_MAX) return showToast({ variant: 'warning', title: t('postViewer.commentTooLong', 'Commentaire trop long'), durationMs: 2400, userError: true });
    try {
      if (!useAuthStore.getState().token) throw new Error(t('postExtras.signInEdit', 'Connecte-toi pour modifier'));
      onChange(toComment(await commentsApi.update(c.id, next)));
      setEditing(false);
    } catch (e) {
      showToast({ variant: 'danger', title: t('postViewer.editRefused', 'Modification refusée'), description: errorText(e) || t('postViewer.retry', 'Réessaie'), durationMs: 2800 });
    }
  };
  const items = [...(own ? [{ value: 'edit', label: t('postViewer.edit', 'Modifier') }, { value: 'delete', label: t('postViewer.delete', 'Supprimer'), tone: 'danger' as const }] : []), ...(!own && signedIn ? [{ value: 'report', label: t('postViewer.report', 'Signaler') }] : [])];
  return (
    <li className="qzn-comment" data-testid="comment" data-comment-id={c.id}>
      <Avatar src={resolveAvatarUrl(c.avatar_url)} name={c.username} size="sm" />
      <div>
        <header><StyledUserName nickname={null} username={c.username} style={c.author_username_style} /> <TierChip tier={c.author_tier} showLabel={false} /> · <time>{formatPostedAt(c.created_at)}</time>
          {items.length > 0 && <DropdownMenu trigger={<MoreHorizontal size={14} />} triggerLabel={t('postExtras.commentActions', 'Actions du commentaire')} items={items} side="bottom-end" onSelect={(v) => {
            if (v === 'edit') { setDraft(text); setEditing(true); }
            if (v === 'delete') onDelete(c);
            if (v === 'report') setReporting(true);
          }} />}
        </header>
        {editing ? (
          <div className="qzn-post-edit">
            <textarea value={draft} maxLength={1100} rows={Math.min(6, Math.max(2, draft.split('\n').length))} onChange={(e) => setDraft(e.target.value)} aria-label={t('postExtras.editComment', 'Modifier le commentaire')} />
            <Button size="sm" variant="ghost" onClick={() => setEditing(false)}>{t('postViewer.cancel', 'Annuler')}</Button>
            <Button size="sm" onClick={save}>{t('postViewer.save', 'Enregistrer')}</Button>
          </div>
        ) : (
          <SafeHtml html={c.content} variant="forum" className="qzn-comment-body" />
        )}
        {!editing && text && <InlineTranslate text={text} size="xs" />}
        {link && !editing && <LinkPreview url={link} postId={`c${c.id}`} />}
        {c.media_url && /^https?:\/\//.test(c.media_url) && (c.media_type === 'video' ? <video src={c.media_url} controls preload="metadata" /> : <img src={c.media_url} alt="" loading="lazy" />)}
        <div className="qzn-comment-reactions">
          <ReactionChips summary={c.reactions_summary} mine={c.my_reactions} loadUsers={(kind) => commentsApi.reactionUsers(c.id, kind)} />
          <ReactionPicker onPick={(kind) => onReact(c, kind)} />
        </div>
      </div>
      {reporting && <ReportDialog open onClose={() => setReporting(false)} target={{ contentKind: 'comment', contentId: c.id, targetUserId: c.user_id }} />}
    </li>
  );
}

export function PostViewer({ open, post, onClose, onCount }: { open: boolean; post: Post | null; onClose(): void; onCount?(postId: number, count: number): void }) {
  const token = useAuthStore((s) => s.token);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const { t } = useTranslation();
  const [comments, setComments] = useState<Comment[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [html, setHtml] = useState('');
  const [length, setLength] = useState(0);
  const [sending, setSending] = useState(false);
  const [media, setMedia] = useState<{ url: string; kind: 'image' | 'video' } | null>(null);
  const [uploading, setUploading] = useState(false);
  const editor = useRef<RichEditorHandle>(null);
  const postId = post?.id ?? null;
  const countRef = useRef(onCount);
  countRef.current = onCount;

  const load = useCallback(async (silent: boolean) => {
    if (postId === null) return;
    if (!silent) {
      setLoading(true);
      setError(null);
    }
    try {
      const list = (await commentsApi.list(postId)).map(toComment);
      setComments((prev) => [...list, ...prev.filter((c) => c.id < 0)]);
      if (!silent) countRef.current?.(postId, list.length);
    } catch (e) {
      if (!silent) setError(errorText(e) || t('postViewer.loadFailed', 'Chargement des commentaires impossible'));
    } finally {
      if (!silent) setLoading(false);
    }
  }, [postId]);

  useEffect(() => {
    if (!open || postId === null) return;
    setComments([]);
    setHtml('');
    setLength(0);
    setMedia(null);
    editor.current?.clear();
    void load(false);
  }, [open, postId, load]);
  usePolling(() => load(true), 4000, open && postId !== null);

  const attach = async (kind: 'image' | 'video') => {
    if (!token) return showToast({ variant: 'warning', title: t('postViewer.signInMedia', 'Connecte-toi pour envoyer un média'), durationMs: 2200, userError: true });
    try {
      const file = await pickFile(kind === 'image' ? t('postViewer.attachImage', 'Joindre une image') : t('postViewer.attachVideo', 'Joindre une vidéo'), kind, kind === 'image' ? ['jpg', 'jpeg', 'png', 'webp', 'gif'] : ['mp4', 'webm', 'mov']);
      if (!file) return;
      setUploading(true);
      const url = kind === 'image' ? await postsApi.uploadImage(file.dataB64 ?? '', file.ext) : await postsApi.uploadVideo(file.path);
      setMedia({ url, kind });
    } catch (e) {
      showToast({ variant: 'danger', title: e instanceof UnsupportedFormat ? t('postViewer.unsupported', 'Format non supporté') : t('postViewer.uploadFailed', 'Échec upload'), description: e instanceof UnsupportedFormat ? e.message : errorText(e), durationMs: 3000 });
    } finally {
      setUploading(false);
    }
  };

  const canSend = !sending && length <= COMMENT_MAX && (length > 0 || !!media) && !!token;
  const send = async () => {
    if (!canSend || postId === null) return;
    const sentHtml = html;
    const sentMedia = media;
    const provisional: Comment = { id: -Date.now(), post_id: postId, user_id: Number(me) || 0, username: 'Toi', avatar_url: null, author_username_style: null, author_tier: 'normal', content: sentHtml, created_at: 'à l\'instant', media_url: sentMedia?.url ?? null, media_type: sentMedia?.kind ?? null, my_reactions: [], reactions_summary: {} };
    setSending(true);
    setComments((l) => [...l, provisional]);
    editor.current?.clear();
    setMedia(null);
    try {
      const r = await commentsApi.create(postId, sentHtml, sentMedia?.url ?? null, sentMedia?.kind ?? null);
      const created = toComment(r.comment);
      setComments((l) => l.map((c) => (c.id === provisional.id ? created : c)));
      onCount?.(postId, r.comments_count);
    } catch (e) {
      setComments((l) => l.filter((c) => c.id !== provisional.id));
      editor.current?.setHtml(sentHtml);
      setMedia(sentMedia);
      showToast({ variant: 'danger', title: t('postViewer.sendFailed', 'Échec de l\'envoi'), description: errorText(e) || t('postViewer.retrySoon', 'Réessaie dans un instant'), durationMs: 3000 });
    } finally {
      setSending(false);
    }
  };

  const remove = async (c: Comment) => {
    if (!(await askConfirmation(t('postViewer.deleteAsk', 'Supprimer ce commentaire ?')))) return;
    try {
      if (!useAuthStore.getState().token) throw new Error(t('postExtras.signInDelete', 'Connecte-toi pour supprimer'));
      const r = await commentsApi.remove(c.id);
      setComments((l) => l.filter((x) => x.id !== c.id));
      if (postId !== null) onCount?.(postId, r.comments_count);
    } catch (e) {
      showToast({ variant: 'danger', title: t('postViewer.deleteRefused', 'Suppression refusée'), description: errorText(e) || t('postViewer.retry', 'Réessaie'), durationMs: 2800 });
    }
  };
  const react = async (c: Comment, kind: string) => {
    if (!token) return showToast({ variant: 'warning', title: t('postViewer.signInReact', 'Connecte-toi pour réagir'), durationMs: 2200, userError: true });
    setComments((l) => l.map((x) => {
      if (x.id !== c.id) return x;
      const t = toggledReaction({ my_reaction: null, my_reactions: x.my_reactions, reactions_summary: x.reactions_summary }, kind);
      return { ...x, my_reactions: t.my_reactions, reactions_summary: t.reactions_summary };
    }));
    try {
      const r = await commentsApi.react(c.id, kind);
      const id = Number(r?.comment_id ?? c.id) || 0;
      const mine = Array.isArray(r?.my_reactions) ? r.my_reactions.filter((k): k is string => typeof k === 'string') : [];
      setComments((l) => l.map((x) => (x.id === id ? { ...x, my_reactions: mine, reactions_summary: toSummary(r?.reactions_summary) } : x)));
    } catch (e) {
      showToast({ variant: 'danger', title: t('postViewer.reactFailed', 'Échec de la réaction'), description: errorText(e), durationMs: 2800 });
      void load(true);
    }
  };

  if (!post) return null;
  const postText = plainText(extractStat(post.content).text);
  return (
    <Dialog open={open} onClose={onClose} title={t('postViewer.title', 'Conversation')} description={`@${post.username} — ${formatPostedAt(post.created_at)}`} size="lg">
      <div className="qzn-post-viewer" data-testid="post-viewer" data-post-id={post.id}>
        {postText && <p className="qzn-post-viewer-text">{postText}</p>}
        {loading && comments.length === 0 ? <Spinner /> : error && comments.length === 0 ? (
          <EmptyState title={t('postViewer.loadFailed', 'Chargement des commentaires impossible')} description={error} action={<Button size="sm" onClick={() => void load(false)}>{t('postViewer.tryAgain', 'Réessayer')}</Button>} />
        ) : comments.length === 0 ? (
          <EmptyState title={t('postViewer.empty', 'Pas encore de commentaires')} description={t('postViewer.emptyHint', 'Sois le premier à réagir.')} />
        ) : (
          <ul className="qzn-comments" data-testid="comments">
            {comments.map((c) => (
              <CommentItem key={c.id} c={c} own={me !== null && Number(me) === c.user_id && c.id > 0} signedIn={!!token} onChange={(n) => setComments((l) => l.map((x) => (x.id === n.id ? n : x)))} onDelete={remove} onReact={react} />
            ))}
          </ul>
        )}
        {token ? (
          <div className="qzn-comment-editor">
            <RichEditor ref={editor} ariaLabel={t('postViewer.write', 'Écris ton commentaire…')} placeholder={t('postViewer.write', 'Écris ton commentaire…')} testId="comment-editor" onChange={(h, t) => { setHtml(h); setLength(Array.from(t).length); }}
              onKeyDown={(e) => { if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); void send(); } }} />
            {media && (
              <div className="qzn-comment-media">
                {media.kind === 'image' ? <img src={media.url} alt="" /> : <video src={media.url} controls />}
                <button type="button" aria-label={t('postViewer.removeMedia', 'Retirer le média')} title={t('postViewer.removeMedia', 'Retirer le média')} onClick={() => setMedia(null)}><X size={14} /></button>
              </div>
            )}
            <div className="qzn-comment-tools">
              <Palettes editor={editor} />
              <EmojiPicker onPick={(c) => (c.kind === 'char' ? editor.current?.insertChar(c.value) : editor.current?.insertImage(c.src, `:${c.shortcode}:`))} />
              <button type="button" className="qzn-post-action" aria-label={t('postViewer.attachImage', 'Joindre une image')} title={t('postViewer.attachImage', 'Joindre une image')} disabled={uploading} onClick={() => void attach('image')}><ImagePlus size={16} /></button>
              <button type="button" className="qzn-post-action" aria-label={t('postViewer.attachVideo', 'Joindre une vidéo')} title={t('postViewer.attachVideo', 'Joindre une vidéo')} disabled={uploading} onClick={() => void attach('video')}><Film size={16} /></button>
              {uploading && <small>{t('postViewer.uploading', 'Upload en cours…')}</small>}
              <span className={length > COMMENT_MAX ? 'qzn-counter danger' : 'qzn-counter'}>{length > COMMENT_MAX ? `Trop long (max ${COMMENT_MAX})` : `${length}/${COMMENT_MAX}`}</span>
              <Button size="sm" disabled={!canSend} onClick={() => void send()} data-testid="comment-send">{t('postViewer.send', 'Envoyer')}</Button>
            </div>
          </div>
        ) : (
          <p className="qzn-profile-muted">{t('postViewer.signInComment', 'Connecte-toi pour commenter.')}</p>
        )}
      </div>
    </Dialog>
  );
}
