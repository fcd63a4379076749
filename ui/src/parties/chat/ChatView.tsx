// The "Texte" tab of a party channel: the latest 80 messages, oldest first,
// reloaded every 3 seconds; replies, inline edits, deletions and reports;
// the composer below, turned off where writing is not allowed.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Flag, Pencil, Trash2 } from 'lucide-react';
import { Reply } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Avatar, EmptyState, resolveAvatarUrl, StyledUserName } from '../../shell/kit';
import { htmlToPlainText } from '../../shell/kit/display';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { firstUrl } from '../../social';
import { LinkPreview } from '../../social/posts/LinkPreview';
import { slotComponent } from '../../shell/slots';
import { grants, PERM } from '../logic';
import { useColumnFailure } from '../outage';
import { chatApi } from './api';
import { Composer, type ReplyTarget } from './Composer';
import { charCount, checkOutgoing, MESSAGE_MAX, messageFromRow, messagesFromRows, PAGE, plainToHtml, timeOf, tooLongText, type PartyMessage } from './logic';
import { sanitizeChatHtml } from './sanitize';
import { useTranslation } from 'react-i18next';

// The report dialog come from the slots the staff area fills.
const ReportDialog = slotComponent('reportDialog', 'report');

const POLL_MS = 3_000;

/** Within a few pixels of the end of its scroll: a reader there sees new messages come. */
export const isAtBottom = (el: { scrollHeight: number; scrollTop: number; clientHeight: number }, slack = 40) => el.scrollHeight - el.scrollTop - el.clientHeight <= slack;
const authorName = (m: PartyMessage) => m.authorNickname || m.authorPseudo;

export function ChatView({ channelId, mask, canSend }: { channelId: number; mask: number; canSend: boolean }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => (s.user?.id != null ? Number(s.user.id) : null));
  const [messages, setMessages] = useState<PartyMessage[] | null>(null);
  const [error, setError] = useColumnFailure();
  const [reply, setReply] = useState<ReplyTarget | null>(null);
  const [reporting, setReporting] = useState<PartyMessage | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const allowed = grants(mask, PERM.WRITE) && canSend;

  const load = useCallback(
    () =>
      chatApi.messages(channelId, PAGE).then(
        (rows) => {
          if (!live.current) return;
          setMessages(messagesFromRows(rows));
          setError(null);
        },
        (e) => live.current && setError(e),
      ),
    [channelId, setError],
  );
  useEffect(() => {
    void load();
  }, [load]);
  usePolling(load, POLL_MS);

  // The list follows the newest message (a full page keeps its length as
  // new ones come, so the last id says what is new), unless the user has
  // scrolled up to read older ones; an own message always brings it down.
  const newest = messages?.length ? messages[messages.length - 1].id : null;
  const following = useRef(true);
  const sentByMe = useRef(false);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && newest !== null && (following.current || sentByMe.current)) el.scrollTop = el.scrollHeight;
    sentByMe.current = false;
  }, [newest]);
  const onScroll = () => {
    const el = scroller.current;
    if (el) following.current = isAtBottom(el);
  };

  const replace = (m: PartyMessage) => setMessages((list) => (list ?? []).map((x) => (x.id === m.id ? m : x)));
  const send = async (html: string, plain: string): Promise<boolean> => {
    if (!allowed) {
      showToast({ variant: 'danger', title: t('partyChat.writeForbidden', 'Écriture non autorisée dans ce salon'), userError: true });
      return false;
    }
    const verdict = checkOutgoing(sanitizeChatHtml(html), plain);
    if (verdict.kind === 'empty') return false;
    if (verdict.kind === 'tooLong') {
      showToast({ variant: 'danger', title: verdict.message, userError: true });
      return false;
    }
    try {
      const sent = messageFromRow(await chatApi.send(channelId, verdict.content, reply?.id ?? null));
      if (!live.current) return true;
      sentByMe.current = true;
      setMessages((list) => (list?.some((x) => x.id === sent.id) ? list : [...(list ?? []), sent]));
      setReply(null);
      return true;
    } catch (e) {
      showToast({ variant: 'danger', title: t('partyChat.sendRefused', 'Envoi refusé'), description: errorText(e), userError: true });
      return false;
    }
  };
  const remove = async (m: PartyMessage) => {
    if (!(await askConfirmation(t('partyChat.deleteAsk', 'Supprimer ce message ?')))) return;
    try {
      replace(messageFromRow(await chatApi.remove(m.id)));
    } catch (e) {
      showToast({ variant: 'danger', title: t('partyChat.deleteRefused', 'Suppression refusée'), description: errorText(e), userError: true });
    }
  };

  return (
    <div className="qzn-pchat" data-testid="party-chat" data-channel-id={channelId}>
      {error && <p className="qzn-party-error" role="alert" dir="auto">{error}</p>}
      <div className="qzn-pchat-list" ref={scroller} onScroll={onScroll} data-testid="party-chat-list">
        {messages && !messages.length && <EmptyState title={t('partyChat.empty', 'Aucun message — soit le premier à écrire ici.')} />}
        {messages?.map((m) => (
          <MessageItem key={m.id} m={m} mine={me !== null && m.userId === me} admin={grants(mask, PERM.ADMIN)}
            onReply={() => setReply({ id: m.id, name: authorName(m) })} onChanged={replace} onDelete={() => void remove(m)} onReport={() => setReporting(m)} />
        ))}
      </div>
      <Composer allowed={allowed} reply={reply} onCancelReply={() => setReply(null)} onSend={send} />
      {reporting && (
        <ReportDialog open onClose={() => setReporting(null)} title={t('partyChat.reportTitle', 'Signaler le message')}
          target={{ contentKind: 'party_message', contentId: reporting.id, targetUserId: reporting.userId }} />
      )}
    </div>
  );
}

function MessageItem({ m, mine, admin, onReply, onChanged, onDelete, onReport }: {
  m: PartyMessage; mine: boolean; admin: boolean; onReply(): void; onChanged(m: PartyMessage): void; onDelete(): void; onReport(): void;
}) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<string | null>(null);
  const deleted = m.deletedAt !== null;
  const clean = deleted ? '' : sanitizeChatHtml(m.content);
  const plain = htmlToPlainText(clean);
  const url = deleted ? null : firstUrl(plain);
  const avatar = resolveAvatarUrl(m.authorAvatar);

  const save = async () => {
    if (draft === null) return;
    const next = draft.trim();
    if (!next || next === plain) return setDraft(null);
    const content = plainToHtml(next);
    if (charCount(content) > MESSAGE_MAX) return showToast({ variant: 'danger', title: tooLongText(), userError: true });
    try {
      onChanged(messageFromRow(await chatApi.edit(m.id, content)));
      setDraft(null);
    } catch (e) {
      showToast({ variant: 'danger', title: t('partyChat.editRefused', 'Modification refusée'), description: errorText(e), userError: true });
    }
  };

  return (
    <article className={`qzn-pchat-msg${deleted ? ' is-deleted' : ''}`} data-testid="party-message" data-message-id={m.id} data-user-id={m.userId} data-deleted={deleted || undefined}>
      {avatar ? <Avatar src={avatar} name={m.authorPseudo} size="sm" /> : <Avatar name={m.authorPseudo} size="sm" />}
      <div className="qzn-pchat-body">
        <header>
          <StyledUserName nickname={m.authorNickname ?? m.authorPseudo} username={m.authorPseudo} style={m.authorUsernameStyle} />
          <time dateTime={m.createdAt}>{timeOf(m.createdAt)}</time>
          {m.editedAt && !deleted && <small className="qzn-pchat-edited">{t('partyChat.edited', '(modifié)')}</small>}
        </header>
        {m.replyToId !== null && (
          <blockquote className="qzn-pchat-reply" data-testid="party-message-reply" data-reply-to={m.replyToId}>
            <b><bdi>{m.replyToPseudo || t('partyChat.replyMessage', 'message')}</bdi></b>{' '}
            <span dir="auto">{m.replyToContent ? htmlToPlainText(sanitizeChatHtml(m.replyToContent)) : t('partyChat.replyDeleted', 'message supprimé')}</span>
          </blockquote>
        )}
        {deleted ? (
          <p className="qzn-pchat-deleted">{t('partyChat.deleted', 'Message supprimé.')}</p>
        ) : draft !== null ? (
          <textarea className="qzn-pchat-edit" data-testid="party-message-edit" value={draft} maxLength={MESSAGE_MAX} autoFocus onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                void save();
              } else if (e.key === 'Escape') {
                e.stopPropagation();
                setDraft(null);
              }
            }} />
        ) : (
          <div className="qzn-pchat-content" dir="auto" data-testid="party-message-content" dangerouslySetInnerHTML={{ __html: clean }} />
        )}
        {url && <LinkPreview url={url} postId={`party-message-${m.id}`} />}
      </div>
      {!deleted && draft === null && (
        <span className="qzn-pchat-actions">
          <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('partyChat.reply', 'Répondre')} title={t('partyChat.reply', 'Répondre')} onClick={onReply}><Reply size={14} /></button>
          {mine && <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('partyChat.edit', 'Modifier')} title={t('partyChat.edit', 'Modifier')} onClick={() => setDraft(plain)}><Pencil size={14} /></button>}
          {(mine || admin) && <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('partyChat.delete', 'Supprimer')} title={t('partyChat.delete', 'Supprimer')} onClick={onDelete} data-testid="party-message-delete"><Trash2 size={14} /></button>}
          {!mine && <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('partyChat.report', 'Signaler')} title={t('partyChat.report', 'Signaler')} onClick={onReport}><Flag size={14} /></button>}
        </span>
      )}
    </article>
  );
}
