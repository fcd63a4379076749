// One post wherever posts are listed: its author and place, its text with
// links, mentions and hashtags, its media, poll, statistic and reactions, and
// the actions on it. The list that holds it supplies the handlers.
import { useEffect, useRef, useState } from 'react';
import { Bookmark, BookmarkCheck, Eye, MapPin, MessageCircle, MoreHorizontal, Repeat2 } from 'lucide-react';
import { Trans, useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, DropdownMenu, FlagImage, StyledUserName, TierChip, UserText, resolveAvatarUrl, type MenuItem } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { formatPostedAt } from '../../shell/i18n/time';
import { showToast } from '../../shell/toasts';
import { slotComponent } from '../../shell/slots';
import { postsApi } from '../api';
import { Gallery } from './Gallery';
import { LinkPreview } from './LinkPreview';
import type { ViewerList } from '../../generated/social.records';
import { extractStat, firstUrl, GAME_NAMES, plainText, relativeTime, tokenize, type LiveStat, type Post } from './model';
import { ReactionChips, ReactionPicker } from './Reactions';

// The report dialog and the translation line come from the slots the staff and AI areas fill.
const ReportDialog = slotComponent('reportDialog', 'report');
const InlineTranslate = slotComponent('inlineTranslate', 'translate');

export const POST_EDIT_MAX = 500;

export interface PostCardProps {
  post: Post;
  departmentLabel?: string | null;
  currentUserId: string | null;
  moderator?: boolean;
  onScope?(place: { city?: string | null; department?: string | null; country?: string | null }): void;
  onMention?(name: string): void;
  onHashtag?(tag: string): void;
  onBookmark?(post: Post, state: boolean): void;
  onVote?(post: Post, optionId: number): void;
  onReact?(post: Post, kind: string): void;
  onRepost?(post: Post): void;
  onOpenViewer?(post: Post): void;
  onOpenOriginal?(id: number): void;
  onEdit?(post: Post, content: string): Promise<void>;
  onDelete?(post: Post): Promise<void>;
}

export function RichText({ text, onMention, onHashtag }: { text: string; onMention?(n: string): void; onHashtag?(t: string): void }) {
  const me = (useAuthStore((s) => s.user?.displayName) ?? '').toLowerCase();
  return (
    <>
      {tokenize(text).map((t, i) =>
        t.type === 'url' ? <a key={i} href={t.target} target="_blank" rel="noopener noreferrer nofollow">{t.text}</a>
        : t.type === 'mention' ? <button key={i} type="button" className={`qzn-mention${t.target?.toLowerCase() === me && me ? ' me' : ''}`} onClick={() => onMention?.(t.target ?? '')}>{t.text}</button>
        : t.type === 'hashtag' ? <button key={i} type="button" className="qzn-hashtag" onClick={() => onHashtag?.(t.target ?? '')}>{t.text}</button>
        : <span key={i}>{t.text}</span>,
      )}
    </>
  );
}

export function StatCard({ stat }: { stat: LiveStat }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-stat-card" data-testid="stat-card" data-game={stat.game}>
      <header>{GAME_NAMES[stat.game]} · Live Stat</header>
      <strong>{stat.value}</strong>{stat.unit && <span> {stat.unit}</span>}{stat.label && <span> · {stat.label}</span>}
      {stat.capturedAt && <small> {relativeTime(stat.capturedAt, Date.now(), t('postCard.justNow', 'à l’instant'))}</small>}
    </div>
  );
}

function PollView({ post, onVote }: { post: Post; onVote?(p: Post, id: number): void }) {
  const poll = post.poll;
  if (!poll) return null;
  const voted = poll.user_choice !== null;
  const total = Math.max(1, poll.total_votes);
  return (
    <div className="qzn-poll" data-testid="post-poll" data-voted={voted}>
      <strong>{poll.question}</strong>
      {poll.options.map((o) => {
        const pct = Math.round((o.votes / total) * 100);
        return (
          <button key={o.id} type="button" disabled={voted} data-option={o.id} className={voted && poll.user_choice === o.id ? 'chosen' : ''} onClick={() => onVote?.(post, o.id)}>
            {voted && <i style={{ width: `${pct}%` }} aria-hidden />}
            <span>{o.label}</span>{voted && <b>{pct} %</b>}
          </button>
        );
      })}
      <small>{poll.total_votes} {poll.total_votes === 1 ? 'vote' : 'votes'}</small>
    </div>
  );
}

function Viewers({ postId }: { postId: number }) {
  const { t } = useTranslation();
  const [data, setData] = useState<ViewerList | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let live = true;
    postsApi.viewers(postId).then((v) => live && setData(v), () => undefined);
    return () => {
      live = false;
    };
  }, [postId]);
  return (
    <div className="qzn-reaction-chip-wrap">
      <button type="button" className="qzn-post-action" title={t('postCard.seeViewers', 'Voir qui a vu ce post')} aria-label={t('postCard.seeViewers', 'Voir qui a vu ce post')} onClick={() => setOpen(!open)}><Eye size={16} /> {data?.count ?? 0}</button>
      {open && data && (
        <div className="qzn-popover" role="dialog" aria-label={t('postCard.whoSaw', 'Qui a vu')}>
          <header>{t('postCard.views', 'Vues')} <b>{data.count}</b></header>
          {!data.can_see_viewers ? <p><Trans i18nKey="postExtras.contributorViews" defaults="Passe <accent>contributeur</accent> pour voir qui a vu ton contenu." components={{ accent: <span className="qzn-accent" /> }} /></p> : (
            <ul>{data.viewers.map((v) => <li key={v.user_id}>{v.username} <TierChip tier={v.tier} showLabel={false} /> <small>{relativeTime(Date.parse(v.viewed_at.replace(' ', 'T')) || Date.now())}</small></li>)}</ul>
          )}
        </div>
      )}
    </div>
  );
}

function useViewLog(post: Post, own: boolean) {
  const ref = useRef<HTMLElement>(null);
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (own || !token || !ref.current || typeof IntersectionObserver === 'undefined') return;
    const obs = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.intersectionRatio >= 0.5)) {
        obs.disconnect();
        postsApi.logView(post.id).catch(() => undefined);
      }
    }, { threshold: 0.5 });
    obs.observe(ref.current);
    return () => obs.disconnect();
  }, [post.id, own, token]);
  return ref;
}

export function PostCard(props: PostCardProps) {
  const { post, currentUserId, moderator } = props;
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const own = currentUserId !== null && Number(currentUserId) === post.user_id && Number.isFinite(post.user_id);
  const ref = useViewLog(post, own);
  const { text: rawText, stat } = extractStat(post.content);
  const text = plainText(rawText);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(text);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [reporting, setReporting] = useState(false);
  const [saved, setSaved] = useState(post.bookmarked_by_me);
  useEffect(() => setSaved(post.bookmarked_by_me), [post.bookmarked_by_me]);
  useEffect(() => {
    if (!editing) setDraft(text);
  }, [text, editing]);

  const canEdit = own && !!props.onEdit;
  const canDelete = (own || !!moderator) && !!props.onDelete;
  const modDelete = canDelete && !own;
  const menu: MenuItem[] = [
    ...(canEdit ? [{ value: 'edit', label: t('postCard.edit', 'Modifier') }] : []),
    ...(canDelete ? [{ value: 'delete', label: modDelete ? t('postCard.deleteAsMod', 'Supprimer (modération)') : t('postCard.delete', 'Supprimer'), tone: 'danger' as const, disabled: deleting }] : []),
    ...(!own && token ? [{ value: 'report', label: t('postCard.report', 'Signaler') }] : []),
  ];
  const onMenu = async (v: string) => {
    if (v === 'edit') setEditing(true);
    if (v === 'report') setReporting(true);
    if (v !== 'delete' || !props.onDelete) return;
    const ok = await askConfirmation(modDelete ? t('postCard.deleteAsModAsk', 'Supprimer ce post en tant que modérateur ? Cette action sera tracée dans le journal admin.') : t('postCard.deleteAsk', 'Supprimer définitivement ce post ?'));
    if (!ok) return;
    setDeleting(true);
    try {
      await props.onDelete(post);
      showToast({ variant: 'success', title: modDelete ? t('postCard.deletedAsMod', 'Post supprimé (modération)') : t('postCard.deleted', 'Post supprimé'), durationMs: 1800 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('postCard.deleteRefused', 'Suppression refusée'), description: errorText(e) || t('postCard.retry', 'Réessaie'), durationMs: 3000 });
    } finally {
      setDeleting(false);
    }
  };
  const save = async () => {
    const next = draft.trim();
    if (!next || next === text) return setEditing(false);
    if (Array.from(next).length > POST_EDIT_MAX) return showToast({ variant: 'warning', title: t('postCard.tooLong', 'Post trop long'), description: t('postCard.tooLongDesc', 'Max {{max}} caractères', { max: POST_EDIT_MAX }), durationMs: 2400, userError: true });
    setSaving(true);
    try {
      await props.onEdit?.(post, next);
      setEditing(false);
      showToast({ variant: 'success', title: t('postCard.edited', 'Post modifié'), durationMs: 1800 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('postCard.editRefused', 'Modification refusée'), description: errorText(e) || t('postCard.retry', 'Réessaie'), durationMs: 3000 });
    } finally {
      setSaving(false);
    }
  };
  const flipBookmark = () => {
    const next = !saved;
    setSaved(next);
    props.onBookmark?.(post, next);
    showToast({ variant: 'success', title: next ? t('postCard.saved', 'Enregistré') : t('postCard.unsaved', 'Retiré des enregistrés'), durationMs: 2000 });
  };

  const type = post.media_type ?? '';
  const imageLike = ['image', 'photo', 'collage'].includes(type) && !!post.media_url;
  const link = !imageLike && type !== 'gallery' ? firstUrl(text) : null;
  const place = post.city || post.country;
  const draftLen = Array.from(draft.trim()).length;
  return (
    <article ref={ref} className="qzn-post-card" data-testid="post-card" data-post-id={post.id} data-media-type={type || 'text'}>
      <header className="qzn-post-head">
        <Avatar src={resolveAvatarUrl(post.avatar_url)} name={post.username} size="md" />
        <div>
          <div className="qzn-post-author"><StyledUserName nickname={null} username={post.username} style={post.author_username_style} /> <TierChip tier={post.author_tier} showLabel={false} /></div>
          <div className="qzn-post-meta">
            {place && (post.country ? <FlagImage country={post.country} size={12} /> : <MapPin size={12} />)}
            {post.city && <button type="button" onClick={() => props.onScope?.({ city: post.city })}>{post.city}</button>}
            {props.departmentLabel && <button type="button" onClick={() => props.onScope?.({ department: props.departmentLabel })}>{props.departmentLabel}</button>}
            {post.country && <button type="button" onClick={() => props.onScope?.({ country: post.country })}>{post.country}</button>}
            <time>{formatPostedAt(post.created_at)}</time>
          </div>
        </div>
        {menu.length > 0 && <DropdownMenu trigger={<MoreHorizontal size={16} />} triggerLabel={t('postExtras.postActions', 'Actions du post')} items={menu} onSelect={(v) => void onMenu(v)} side="bottom-end" className="qzn-post-menu" />}
      </header>
      {type === 'article' && (
        <div className="qzn-post-article">
          {post.article_cover_url && /^https?:\/\//.test(post.article_cover_url) && <img src={post.article_cover_url} alt="" loading="lazy" />}
          <h3>{post.article_title}</h3>
        </div>
      )}
      {editing ? (
        <div className="qzn-post-edit">
          <textarea value={draft} maxLength={600} rows={Math.min(8, Math.max(3, draft.split('\n').length + 1))} onChange={(e) => setDraft(e.target.value)} aria-label={t('postCard.editLabel', 'Modifier le post')} />
          <span className={draftLen > POST_EDIT_MAX ? 'qzn-counter danger' : 'qzn-counter'}>{draftLen}/{POST_EDIT_MAX}</span>
          <Button size="sm" variant="ghost" onClick={() => { setDraft(text); setEditing(false); }}>{t('postCard.cancel', 'Annuler')}</Button>
          <Button size="sm" disabled={!draft.trim() || saving} onClick={save}>{saving ? t('postCard.saving', 'Enregistrement…') : t('postCard.save', 'Enregistrer')}</Button>
        </div>
      ) : (
        text && !(post.poll && text === post.poll.question) && <p className="qzn-post-text" data-testid="post-text"><RichText text={text} onMention={props.onMention} onHashtag={props.onHashtag} /></p>
      )}
      {!editing && text && !(post.poll && text === post.poll.question) && <InlineTranslate text={text} />}
      {stat && <StatCard stat={stat} />}
      {imageLike && <img className="qzn-post-image" src={post.media_url ?? ''} alt="" loading="lazy" />}
      {type === 'video' && post.media_url && <video className="qzn-post-video" src={post.media_url} controls preload="metadata" />}
      {type === 'gallery' && <Gallery json={post.gallery_json} postId={String(post.id)} />}
      {post.original_post && (
        <button type="button" className="qzn-post-original" data-testid="post-original" onClick={() => props.onOpenOriginal?.(post.original_post!.id)}>
          <span className="qzn-post-author"><Avatar src={resolveAvatarUrl(post.original_post.avatar_url)} name={post.original_post.username} size="xs" /> <StyledUserName nickname={null} username={post.original_post.username} style={post.original_post.author_username_style} /> <time>{formatPostedAt(post.original_post.created_at)}</time></span>
          <UserText>{plainText(extractStat(post.original_post.content).text)}</UserText>
          {['image', 'photo', 'collage'].includes(post.original_post.media_type ?? '') && post.original_post.media_url && <img src={post.original_post.media_url} alt="" loading="lazy" />}
        </button>
      )}
      {link && <LinkPreview url={link} postId={String(post.id)} />}
      <PollView post={post} onVote={props.onVote} />
      <ReactionChips summary={post.reactions_summary} mine={post.my_reactions.length ? post.my_reactions : post.my_reaction ? [post.my_reaction] : []} loadUsers={(kind) => postsApi.reactionUsers(post.id, kind)} />
      <footer className="qzn-post-actions">
        <ReactionPicker onPick={(kind) => props.onReact?.(post, kind)} />
        <button type="button" className="qzn-post-action" data-action="comment" onClick={() => props.onOpenViewer?.(post)}><MessageCircle size={16} /> {t('postCard.comment', 'Commenter')} <span>{post.comments}</span></button>
        {props.onRepost && <button type="button" className="qzn-post-action" data-action="repost" onClick={() => props.onRepost?.(post)}><Repeat2 size={16} /> {t('postCard.repost', 'Reposter')}</button>}
        {own && <Viewers postId={post.id} />}
        <button type="button" className="qzn-post-action" data-action="bookmark" aria-pressed={saved} onClick={flipBookmark}>{saved ? <><BookmarkCheck size={16} /> {t('postCard.unsave', 'Retirer des enregistrés')}</> : <><Bookmark size={16} /> {t('postCard.bookmark', 'Enregistrer')}</>}</button>
      </footer>
      {reporting && <ReportDialog open onClose={() => setReporting(false)} target={{ contentKind: 'post', contentId: post.id, targetUserId: post.user_id }} />}
    </article>
  );
}
