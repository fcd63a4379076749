// The live chat of the viewer shell: the lines with their marks and
// buttons, the send box (slow mode, emoji, picture, the moderators' slash
// commands), the streamer's chat-mode row and the viewer list.
import { Flag, ImagePlus, Smile, Trash2, Users } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { Avatar, Button, Dialog, IconButton, Input, StyledUserName, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import type { SignalingClient } from '../../shell/voice/signalling';
import { dmApi } from '../../social/api';
import { EmojiMart } from '../../social/posts/EmojiPicker';
import { streamChat } from '../community/api';
import { badgeFor, isBadgeImage, useSubBadgesStore } from '../panels/badges';
import { DELETED_TEXT, MAX_MESSAGE_CHARS, MOD_COMMANDS_HELP, RESTRICTIONS, lineFromRow, lineTime, parseModCommand, slowModeWait, type ChatLine, type ChatMode, type Restriction } from './chat';
import type { StreamChat } from './useChat';

const IMAGE_EXTS = ['jpg', 'jpeg', 'png', 'webp', 'gif'];
const SLOW_CHOICES = [0, 3, 5, 10, 30];
const IMAGE_MARKUP = /^!\[image\]\((\S+)\)$/;

export interface ChatTabProps {
  streamId: string;
  signaling: SignalingClient | null;
  chat: StreamChat;
  isStreamer: boolean;
  streamerUserId: number | null;
  /** The stream's poll card. */
  poll?: ReactNode;
  /** The moderation panel of the streamer's active moderators. */
  moderation?: ReactNode;
}

function Badge({ months }: { months: number | null }) {
  const rules = useSubBadgesStore((s) => s.rules);
  const rule = months ? badgeFor(months, rules) : null;
  if (!rule) return null;
  return isBadgeImage(rule.emoji) ? <img className="qzn-viewer-badge" src={rule.emoji} alt={rule.label} title={rule.label} /> : <span className="qzn-viewer-badge" title={rule.label}>{rule.emoji}</span>;
}

function LineBody({ line }: { line: ChatLine }) {
  const { t } = useTranslation();
  const image = !line.deleted ? IMAGE_MARKUP.exec(line.message.trim()) : null;
  if (image) return <img className="qzn-viewer-chat-img" src={image[1]} alt="" />;
  return <span className={line.deleted ? 'qzn-viewer-deleted' : ''}>{line.deleted && line.message === DELETED_TEXT ? t('streaming.viewer.chat.deletedLine', '[message supprimé par la modération]') : line.message}</span>;
}

export function ChatTab({ streamId, signaling, chat, isStreamer, streamerUserId, poll, moderation }: ChatTabProps) {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const signedIn = useAuthStore((s) => Boolean(s.token));
  const [draft, setDraft] = useState('');
  const [sending, setSending] = useState(false);
  const [lastSentAt, setLastSentAt] = useState<number | null>(null);
  const [now, setNow] = useState(Date.now());
  const [emoji, setEmoji] = useState(false);
  const [showViewers, setShowViewers] = useState(false);
  const [showModeration, setShowModeration] = useState(false);
  const [reporting, setReporting] = useState<ChatLine | null>(null);
  const [reason, setReason] = useState('');
  const [unseen, setUnseen] = useState(false);
  const list = useRef<HTMLDivElement | null>(null);
  const atBottom = useRef(true);
  const canModerate = isStreamer || chat.isModerator;
  const wait = slowModeWait(lastSentAt, chat.mode.slowModeSec, now, isStreamer);

  // The countdown refreshes every 250 ms while it runs.
  useEffect(() => {
    if (!wait) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [wait]);

  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    if (atBottom.current) el.scrollTop = el.scrollHeight;
    else setUnseen(true);
  }, [chat.lines]);

  const onScroll = () => {
    const el = list.current;
    if (!el) return;
    atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 40;
    if (atBottom.current) setUnseen(false);
  };
  const toEnd = () => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
    atBottom.current = true;
    setUnseen(false);
  };

  const sendMode = (patch: Partial<ChatMode>) => {
    const mode = { ...chat.mode, ...patch };
    signaling?.chatMode({ streamId, slowModeSec: mode.slowModeSec, restriction: mode.restriction });
  };

  const runCommand = (text: string): boolean => {
    if (!canModerate || !signaling?.isConnected()) return false;
    const action = parseModCommand(text, chat.findUser);
    if (!action) return false;
    const info = (title: string, description?: string) => showToast({ title, description });
    switch (action.kind) {
      case 'ban':
        signaling.modBan(streamId, action.userId, action.reason);
        info(t('streaming.viewer.chat.ban', 'Ban'), t('streaming.viewer.chat.banned', '{{name}} banni de la chaîne.', { name: action.name }));
        break;
      case 'unban':
        signaling.modUnban(streamId, action.userId);
        info(t('streaming.viewer.chat.unban', 'Unban'), action.name);
        break;
      case 'kick':
        signaling.modKick(streamId, action.userId);
        info(t('streaming.viewer.chat.kick', 'Kick'), t('streaming.viewer.chat.kicked', '{{name}} expulsé du live.', { name: action.name }));
        break;
      case 'mode':
        sendMode(action.mode);
        break;
      case 'clear':
        chat.clearLocal();
        info(t('streaming.viewer.chat.cleared', 'Chat vidé'), t('streaming.viewer.chat.clearedBody', 'Affichage local nettoyé.'));
        break;
      case 'help':
        info(t('streaming.viewer.chat.help', 'Commandes de modération'), MOD_COMMANDS_HELP.join(' · '));
        break;
      case 'no-name':
        info(t('streaming.viewer.chat.noUser', 'Utilisateur introuvable'), t('streaming.viewer.chat.noName', 'Précise un pseudo : /{{cmd}} <pseudo>.', { cmd: action.cmd }));
        break;
      case 'no-user':
        info(t('streaming.viewer.chat.noUser', 'Utilisateur introuvable'), t('streaming.viewer.chat.noUserBody', 'Aucun viewer « {{name}} » repéré dans ce live.', { name: action.name }));
        break;
      case 'unknown':
        info(t('streaming.viewer.chat.unknown', 'Commande inconnue'), t('streaming.viewer.chat.unknownBody', '« /{{cmd}} ». Tape /help pour la liste.', { cmd: action.cmd }));
        break;
    }
    return true;
  };

  const send = async () => {
    const text = draft.trim().slice(0, MAX_MESSAGE_CHARS);
    if (!text || sending) return;
    if (text.startsWith('/') && runCommand(text)) {
      setDraft('');
      return;
    }
    if (slowModeWait(lastSentAt, chat.mode.slowModeSec, Date.now(), isStreamer) > 0) return;
    setSending(true);
    try {
      // The line is stored first, so the streamer's panel and the reports
      // know it; the socket then carries the stored line with its id.
      const row = await streamChat.post(streamId, text);
      const line = lineFromRow(row, chat.me);
      chat.addOwn({ ...line, isOwn: true });
      setDraft('');
      setLastSentAt(Date.now());
      setNow(Date.now());
      try {
        const stored = { streamId, message: line.message, username: user?.nickname || user?.displayName || line.username, avatarUrl: row.avatar_url ?? null, usernameStyle: row.username_style ?? null, id: line.id };
        signaling?.chatMessage(stored);
      } catch {
        /* stored: the others read it from the history */
      }
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.viewer.chat.notSent', 'Message non envoyé'), description: errorText(e), userError: true });
    } finally {
      setSending(false);
    }
  };

  const addImage = async () => {
    if (!signedIn) {
      showToast({ variant: 'warning', title: t('streaming.viewer.chat.noLogin', 'Non connecté'), description: t('streaming.viewer.chat.noLoginImage', 'Connecte-toi pour envoyer une image.') });
      return;
    }
    try {
      const path = await pickFileToOpen(t('streaming.viewer.chat.addImage', 'Ajouter une image'), 'Images', IMAGE_EXTS);
      if (!path) return;
      const url = await dmApi.uploadImage(path);
      setDraft((d) => `${d}${d && !d.endsWith(' ') ? ' ' : ''}![image](${url})`);
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.viewer.chat.imageFailed', 'Upload image échoué'), description: errorText(e), userError: true });
    }
  };

  const report = async () => {
    const line = reporting;
    if (!line || !streamerUserId) return;
    setReporting(null);
    try {
      await streamChat.report(streamerUserId, Number(line.id) || 0, line.username, line.message.slice(0, 280), reason.trim());
      showToast({ variant: 'success', title: t('streaming.viewer.chat.reported', 'Message signalé'), description: t('streaming.viewer.chat.reportedBody', 'Transmis à la modération.') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.viewer.chat.reportFailed', 'Signalement échoué'), description: errorText(e), userError: true });
    }
    setReason('');
  };

  const remove = (line: ChatLine) => {
    try {
      signaling?.deleteMessage(streamId, line.id);
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.viewer.chat.deleteFailed', 'Suppression impossible'), description: errorText(e) });
    }
  };

  const restrictionLabel = (r: Restriction) =>
    r === 'followers' ? t('streaming.viewer.chat.restrictions.followers', 'Abonnés + suiveurs') : r === 'subscribers' ? t('streaming.viewer.chat.restrictions.subscribers', 'Abonnés seulement') : t('streaming.viewer.chat.restrictions.all', 'Tout le monde');

  const groups: [string, typeof chat.viewers][] = [
    [t('streaming.viewer.chat.groups.streamer', 'Streamer'), chat.viewers.filter((v) => v.role === 'streamer')],
    [t('streaming.viewer.chat.groups.moderators', 'Modération'), chat.viewers.filter((v) => v.role === 'moderator')],
    [t('streaming.viewer.chat.groups.viewers', 'Spectateurs'), chat.viewers.filter((v) => v.role === 'viewer')],
  ];

  return (
    <div className="qzn-viewer-chat" data-testid="viewer-chat" data-slow={chat.mode.slowModeSec} data-restriction={chat.mode.restriction}>
      <div className="qzn-viewer-row">
        <span className="qzn-viewer-muted" data-testid="viewer-chat-mode">
          {chat.mode.slowModeSec > 0 ? t('streaming.viewer.chat.slowOn', 'Mode lent : {{n}} s', { n: chat.mode.slowModeSec }) : null} {restrictionLabel(chat.mode.restriction)}
        </span>
        <span className="qzn-viewer-grow" />
        <Button
          size="sm"
          variant={showViewers ? 'primary' : 'ghost'}
          leftIcon={<Users size={14} />}
          data-testid="viewer-chat-viewers"
          onClick={() => {
            if (!showViewers) chat.requestViewers();
            setShowViewers(!showViewers);
          }}
        >
          {t('streaming.viewer.chat.viewers', 'Spectateurs')}
        </Button>
        {chat.isModerator && !isStreamer && (
          <Button size="sm" variant={showModeration ? 'primary' : 'ghost'} data-testid="viewer-chat-moderation" onClick={() => setShowModeration(!showModeration)}>
            {t('streaming.viewer.chat.moderation', 'Modération')}
          </Button>
        )}
      </div>
      {isStreamer && (
        <div className="qzn-viewer-row" data-testid="viewer-chat-controls">
          <span className="qzn-viewer-muted">{t('streaming.viewer.chat.slow', 'Mode lent')}</span>
          {SLOW_CHOICES.map((s) => (
            <button key={s} type="button" className={`qzn-viewer-chip${chat.mode.slowModeSec === s ? ' active' : ''}`} onClick={() => sendMode({ slowModeSec: s })}>
              {s === 0 ? t('streaming.viewer.chat.slowOff', 'Off') : `${s} s`}
            </button>
          ))}
          <select aria-label={t('streaming.viewer.chat.restriction', 'Qui peut écrire')} value={chat.mode.restriction} onChange={(e) => sendMode({ restriction: e.target.value as Restriction })}>
            {RESTRICTIONS.map((r) => (
              <option key={r} value={r}>
                {restrictionLabel(r)}
              </option>
            ))}
          </select>
        </div>
      )}
      {showModeration && moderation}
      {poll}
      {showViewers && (
        <div className="qzn-viewer-viewers" data-testid="viewer-chat-viewer-list">
          {groups.map(([label, vs]) =>
            vs.length ? (
              <div key={label}>
                <h5>{label}</h5>
                {vs.map((v) => (
                  <div key={v.id} className="qzn-viewer-row" data-viewer={v.username}>
                    <Avatar src={resolveAvatarUrl(v.avatar ?? undefined)} name={v.username} size="sm" />
                    <StyledUserName username={v.username} style={v.usernameStyle} />
                    {v.userId !== null && chat.sameServer.has(v.userId) && <span title={t('streaming.viewer.chat.sameServer', 'Sur ton serveur de jeu')}>🎮</span>}
                  </div>
                ))}
              </div>
            ) : null,
          )}
          {!chat.viewers.length && <p className="qzn-viewer-muted">{t('streaming.viewer.chat.noViewers', 'Personne pour le moment.')}</p>}
        </div>
      )}
      <div className="qzn-viewer-lines" ref={list} onScroll={onScroll} data-testid="viewer-chat-lines" data-count={chat.lines.length}>
        {!chat.lines.length && <p className="qzn-viewer-muted">{t('streaming.viewer.chat.empty', 'Aucun message pour le moment.')}</p>}
        {chat.lines.map((line) => (
          <div key={line.id} className={`qzn-viewer-line${line.isOwn ? ' own' : ''}`} data-testid="viewer-chat-line" data-id={line.id} data-author={line.username}>
            <img className="qzn-viewer-line-avatar" src={resolveAvatarUrl(line.avatarUrl ?? undefined) ?? '/qu3nzo.png'} alt="" onError={(e) => ((e.currentTarget as HTMLImageElement).src = '/qu3nzo.png')} />
            {line.userId !== null && chat.sameServer.has(line.userId) && (
              <span className="qzn-viewer-same" title={t('streaming.viewer.chat.sameServer', 'Sur ton serveur de jeu')} data-testid="viewer-same-server">
                🎮
              </span>
            )}
            <Badge months={line.subMonths} />
            <StyledUserName username={line.username} style={line.usernameStyle} className="qzn-viewer-author" />
            <time>{lineTime(line.timestamp)}</time>
            <span className="qzn-viewer-text">
              <LineBody line={line} />
            </span>
            {!line.isOwn && streamerUserId && !line.deleted && (
              <IconButton label={t('streaming.viewer.chat.report', 'Signaler')} variant="ghost" data-testid="viewer-chat-report" onClick={() => setReporting(line)}>
                <Flag size={12} />
              </IconButton>
            )}
            {canModerate && !line.deleted && (
              <IconButton label={t('streaming.viewer.chat.delete', 'Supprimer')} variant="ghost" data-testid="viewer-chat-delete" onClick={() => remove(line)}>
                <Trash2 size={12} />
              </IconButton>
            )}
          </div>
        ))}
      </div>
      {unseen && (
        <Button size="sm" variant="secondary" onClick={toEnd} data-testid="viewer-chat-new">
          {t('streaming.viewer.chat.newMessages', 'Nouveaux messages')}
        </Button>
      )}
      {emoji && (
        <div className="qzn-viewer-emoji">
          <EmojiMart
            onPick={(c) => {
              setDraft((d) => (c.kind === 'char' ? `${d}${c.value}` : `${d}:${c.shortcode}: `));
              setEmoji(false);
            }}
          />
        </div>
      )}
      {wait > 0 && (
        <p className="qzn-viewer-muted" data-testid="viewer-chat-wait">
          {t('streaming.viewer.chat.wait', 'Mode lent — patiente {{n}}s…', { n: wait })}
        </p>
      )}
      <form
        className="qzn-viewer-row"
        onSubmit={(e) => {
          e.preventDefault();
          void send();
        }}
      >
        <IconButton label={t('streaming.viewer.chat.emoji', 'Emoji')} variant="ghost" onClick={() => setEmoji(!emoji)}>
          <Smile size={16} />
        </IconButton>
        <IconButton label={t('streaming.viewer.chat.addImage', 'Ajouter une image')} variant="ghost" onClick={() => void addImage()}>
          <ImagePlus size={16} />
        </IconButton>
        <Input
          className="qzn-viewer-grow"
          data-testid="viewer-chat-input"
          value={draft}
          maxLength={MAX_MESSAGE_CHARS}
          disabled={!signedIn}
          placeholder={signedIn ? t('streaming.viewer.chat.placeholder', 'Écris dans le chat…') : t('streaming.viewer.chat.signIn', 'Connecte-toi pour écrire')}
          aria-label={t('streaming.viewer.chat.placeholder', 'Écris dans le chat…')}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault();
              void send();
            }
          }}
        />
        <Button type="submit" size="sm" disabled={!signedIn || sending || wait > 0 || !draft.trim()} data-testid="viewer-chat-send">
          {t('streaming.viewer.chat.send', 'Envoyer')}
        </Button>
      </form>
      {reporting && (
        <Dialog
          open
          onClose={() => setReporting(null)}
          title={t('streaming.viewer.chat.reportTitle', 'Signaler le message de {{name}} ?', { name: reporting.username })}
          footer={
            <>
              <Button variant="ghost" onClick={() => setReporting(null)}>
                {t('common.cancel', 'Annuler')}
              </Button>
              <Button variant="danger" data-testid="viewer-report-confirm" onClick={() => void report()}>
                {t('streaming.viewer.chat.report', 'Signaler')}
              </Button>
            </>
          }
        >
          <p className="qzn-viewer-muted">« {reporting.message} »</p>
          <Input data-testid="viewer-report-reason" value={reason} maxLength={200} placeholder={t('streaming.viewer.chat.reportReason', 'Raison (facultative)')} onChange={(e) => setReason(e.target.value)} />
        </Dialog>
      )}
    </div>
  );
}
