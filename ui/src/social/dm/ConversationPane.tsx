// The one-to-one conversation pane: its header (Wizz, calls, the options
// menu), the message list with day separators and clusters, the winks, and
// the composer with its formatting, emoticons, pictures, videos,
// handwritten notes and voice clips.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Film, Image as ImageIcon, Mic, MoreHorizontal, PenLine, Phone, Smile, Sparkles, Video } from 'lucide-react';
import { Send } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, ReadFailure, StyledUserName, TierMark, resolveAvatarUrl, useDismiss } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';
import { useReloadWhenBack } from '../../shell/usePolling';
import { slotComponent } from '../../shell/slots';
import { trackActivity } from '../activity';
import { dmApi } from '../api';
import { EmojiMart } from '../posts/EmojiPicker';
import { pickFile, UnsupportedFormat } from '../posts/files';
import { startCall } from '../stores/calls';
import { useDmStore, type DmPeer } from '../stores/dm';
import { shownName, useFriendsStore, type FriendEntry } from '../stores/friends';
import { useNudgeStore } from '../stores/nudges';
import { useProfilesStore } from '../stores/profiles';
import { presenceLine } from '../friends/logic';
import { AttachmentView, ReceivedLinkCard, RichText } from './MessageParts';
import './dm.css';
import { EmoticonPicker, FormatToolbar, HandwrittenDialog, WinkOverlay, WinkPicker, type Marker, type PlayingWink } from './Tools';
import { startRecording, type RecorderHandle } from './recorder';
import { useDmPrefsStore } from './prefs';
import {
  DM_MAX_CHARS,
  applyColour,
  charCount,
  clipTime,
  emoticonInsertion,
  firstUrl,
  insertCapped,
  listItems,
  timeLabel,
  toggleMarker,
  type DmMessage,
  type WinkPreset,
} from './logic';

// The report dialog and the translation line come from the slots the staff and AI areas fill.
const ReportDialog = slotComponent('reportDialog', 'report');
const InlineTranslate = slotComponent('inlineTranslate', 'translate');

const NO_MESSAGES: DmMessage[] = [];
const IMAGE_PICK = ['jpg', 'jpeg', 'png', 'webp', 'gif'];
const SHAKE_MS = 520;

const signedIn = () => !!useAuthStore.getState().token;
const danger = (title: string, description: string, durationMs?: number) => showToast({ variant: 'danger', title, description, durationMs });

function PaneMenu({ friend, onClose, onReport }: { friend: FriendEntry; onClose: () => void; onReport: () => void }) {
  const { t } = useTranslation();
  const ref = useRef<HTMLDivElement>(null);
  const prefs = useDmPrefsStore((s) => s.actions);
  const pseudo = friend.pseudo;
  useDismiss(true, ref, onClose);
  useEffect(() => ref.current?.querySelector<HTMLButtonElement>('button')?.focus(), []);
  const act = (run: () => unknown) => () => {
    onClose();
    void run();
  };
  const block = async () => {
    const a = useFriendsStore.getState().actions;
    if (!signedIn()) {
      a.block(friend.userId);
      showToast({ variant: 'success', title: t('dmPane.menu.blockedLocal', '{{pseudo}} bloqué (local)', { pseudo }) });
      return;
    }
    try {
      await a.apiBlock(friend.userId);
      showToast({ variant: 'success', title: t('dmPane.menu.blocked', '{{pseudo}} bloqué', { pseudo }) });
    } catch (e) {
      danger(t('dmPane.menu.blockFailed', 'Blocage impossible'), errorText(e));
    }
  };
  return (
    <div ref={ref} role="menu" className="qzn-menu qzn-dm-menu" data-testid="dm-menu">
      <button role="menuitem" type="button" onClick={act(() => { prefs.mute(friend.userId); showToast({ title: t('dmPane.menu.mutedTitle', 'Notifs muettes pour {{pseudo}}', { pseudo }), description: t('dmPane.menu.mutedText', 'Tu ne recevras plus de sons/badges pour cette conv.') }); })}>{t('dmPane.menu.mute', 'Mute les notifs')}</button>
      <button role="menuitem" type="button" onClick={act(() => { prefs.hide(friend.userId); showToast({ title: t('dmPane.menu.hiddenTitle', 'Conv masquée'), description: t('dmPane.menu.hiddenText', '{{pseudo}} ne sera plus en tête de liste.', { pseudo }) }); })}>{t('dmPane.menu.hide', 'Ignorer (masquer la conv)')}</button>
      <button role="menuitem" type="button" className="danger" onClick={act(block)}>{t('dmPane.menu.block', 'Bloquer')}</button>
      <button role="menuitem" type="button" className="danger" onClick={act(onReport)}>{t('dmPane.menu.report', 'Signaler / Rapport')}</button>
    </div>
  );
}

function useWinks(selfName: string) {
  const [playing, setPlaying] = useState<PlayingWink | null>(null);
  const history = useDmPrefsStore((s) => s.actions.addWink);
  const play = (preset: WinkPreset, asReceived: boolean, author: string) => {
    if (playing) return;
    setPlaying({ preset, author: asReceived ? author : selfName, key: Date.now() });
    history(preset.id, asReceived ? 'received' : 'sent');
  };
  const done = useCallback(() => setPlaying(null), []);
  return { playing, play, done };
}

function Composer({ friend, onSent }: { friend: FriendEntry; onSent: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [picker, setPicker] = useState<'emoji' | 'emoticons' | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const length = charCount(text);
  const over = length > DM_MAX_CHARS;
  const left = DM_MAX_CHARS - length;

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(200, el.scrollHeight)}px`;
  }, [text]);

  const select = (start: number, end: number) =>
    requestAnimationFrame(() => {
      area.current?.focus();
      area.current?.setSelectionRange(start, end);
    });
  const edit = (next: { text: string; start: number; end: number }) => {
    setText(next.text);
    select(next.start, next.end);
  };
  const selection = () => [area.current?.selectionStart ?? text.length, area.current?.selectionEnd ?? text.length] as const;
  const insert = (piece: string) => {
    const [start] = selection();
    const next = insertCapped(text, start, piece);
    edit({ text: next.text, start: next.caret, end: next.caret });
  };

  const send = async () => {
    const value = text.trim();
    if (!value || over || busy) return;
    setBusy(true);
    try {
      await useDmStore.getState().actions.sendBackend(friend.userId, value, peerOf(friend));
      if (signedIn()) trackActivity('dm_send');
      setText('');
      onSent();
    } catch (e) {
      danger(t('dmPane.sendFailed', "Échec de l'envoi"), errorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="qzn-dm-composer">
      <div className="qzn-dm-composer-tools">
        <FormatToolbar onMarker={(m: Marker) => edit(toggleMarker(text, ...selection(), m))} onColour={(c) => edit(applyColour(text, ...selection(), c))} />
        <span className="qzn-dm-picker-anchor">
          <button type="button" className="qzn-icon-btn" aria-label={t('dmTools.emoji', 'Emoji')} title={t('dmTools.emoji', 'Emoji')} onClick={() => setPicker(picker === 'emoji' ? null : 'emoji')}><Smile size={15} /></button>
          <button type="button" className="qzn-icon-btn" aria-label={t('dmTools.emoticons', 'Émoticônes')} title={t('dmTools.emoticons', 'Émoticônes')} onClick={() => setPicker(picker === 'emoticons' ? null : 'emoticons')}>:)</button>
          {picker === 'emoji' && (
            <div className="qzn-dm-popover">
              <EmojiMart onPick={(c) => { insert(c.kind === 'char' ? c.value : `${c.shortcode} `); setPicker(null); }} />
            </div>
          )}
          {picker === 'emoticons' && <EmoticonPicker onClose={() => setPicker(null)} onPick={(code) => { insert(emoticonInsertion(text.slice(0, selection()[0]), code)); setPicker(null); }} />}
        </span>
        <AttachmentButtons friend={friend} />
      </div>
      <textarea
        ref={area}
        className="qzn-input qzn-dm-input"
        rows={1}
        value={text}
        aria-invalid={over}
        aria-label={t('dmPane.messageTo', 'Message à {{name}}', { name: shownName(friend) })}
        placeholder={t('dmPane.messageTo', 'Message à {{name}}', { name: shownName(friend) })}
        data-testid="dm-input"
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            void send();
          }
        }}
      />
      <div className="qzn-dm-composer-row">
        <small className="qzn-muted">{t('dmPane.enterHint', 'Entrée pour envoyer · Shift+Entrée pour saut de ligne')}</small>
        <small className={`qzn-dm-counter${over ? ' over' : left < 200 ? ' near' : ''}`} data-testid="dm-counter">{length}/{DM_MAX_CHARS}</small>
        <Button size="sm" leftIcon={<Send size={14} />} disabled={!text.trim() || over} loading={busy} onClick={send} data-testid="dm-send">{t('dmPane.send', 'Envoyer')}</Button>
      </div>
    </div>
  );
}

const peerOf = (f: FriendEntry): DmPeer => ({ pseudo: f.pseudo, nickname: f.nickname ?? null, avatarUrl: f.avatarUrl ?? null });

/** A picture on the media host goes to the peer as the message's markup. */
async function sendPicture(friend: FriendEntry, url: string) {
  await useDmStore.getState().actions.sendBackend(friend.userId, `![image](${url})`, peerOf(friend));
  trackActivity('dm_send');
}

function AttachmentButtons({ friend }: { friend: FriendEntry }) {
  const { t } = useTranslation();
  const [noting, setNoting] = useState(false);
  const [recording, setRecording] = useState<{ handle: RecorderHandle; elapsed: number } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const stopping = useRef(false);
  const needSession = () => {
    if (signedIn()) return true;
    danger(tr('dmPane.toast.notSignedIn', 'Non connecté'), tr('dmPane.toast.notSignedInText', 'Connecte-toi pour envoyer des médias.'));
    return false;
  };
  const upload = async (kind: 'image' | 'video') => {
    if (!needSession()) return;
    let picked;
    try {
      picked = await pickFile(kind === 'image' ? tr('dmPane.toast.pickImage', 'Choisir une image') : tr('dmPane.toast.pickVideo', 'Choisir une vidéo'), kind, kind === 'image' ? IMAGE_PICK : undefined);
    } catch (e) {
      danger(kind === 'image' ? tr('dmPane.toast.uploadImageFailed', 'Upload image échoué') : tr('dmPane.toast.uploadVideoFailed', 'Upload vidéo échoué'), e instanceof UnsupportedFormat ? tr('dmPane.toast.unsupported', 'Format non supporté : {{format}}', { format: e.message }) : errorText(e));
      return;
    }
    if (!picked) return;
    setBusy(kind);
    try {
      if (kind === 'image') await sendPicture(friend, await dmApi.uploadImage(picked.path));
      else {
        const url = await dmApi.uploadVideo(picked.path);
        await useDmStore.getState().actions.sendBackend(friend.userId, url, peerOf(friend));
        trackActivity('dm_send');
      }
    } catch (e) {
      danger(kind === 'image' ? tr('dmPane.toast.uploadImageFailed', 'Upload image échoué') : tr('dmPane.toast.uploadVideoFailed', 'Upload vidéo échoué'), errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const sendNote = async (dataUrl: string) => {
    setNoting(false);
    if (!needSession()) return;
    setBusy('note');
    try {
      await sendPicture(friend, await dmApi.uploadImageB64(dataUrl.slice(dataUrl.indexOf(',') + 1), 'png'));
    } catch (e) {
      danger(tr('dmPane.toast.uploadImageFailed', 'Upload image échoué'), errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const stop = async (handle: RecorderHandle) => {
    if (stopping.current) return;
    stopping.current = true;
    try {
      const clip = await handle.stop();
      setRecording(null);
      if (!clip) return;
      useDmStore.getState().actions.sendAttachment(friend.userId, { kind: 'voice', audioUrl: URL.createObjectURL(clip.blob), mime: clip.mime, durationMs: clip.durationMs, peaks: clip.peaks }, peerOf(friend));
    } finally {
      stopping.current = false;
    }
  };
  const toggleClip = async () => {
    if (recording) return stop(recording.handle);
    try {
      let handle: RecorderHandle | null = null;
      handle = await startRecording({
        onTick: (elapsed) => setRecording((r) => (r ? { ...r, elapsed } : r)),
        onLimit: () => handle && void stop(handle),
      });
      setRecording({ handle, elapsed: 0 });
    } catch (e) {
      showToast({ variant: 'warning', title: tr('dmPane.toast.micFailed', 'Micro KO'), description: errorText(e), durationMs: 2400 });
    }
  };
  return (
    <>
      <button type="button" className="qzn-icon-btn" aria-label={t('dmTools.image', 'Image')} title={t('dmTools.image', 'Image')} disabled={busy !== null} onClick={() => upload('image')} data-testid="dm-attach-image"><ImageIcon size={15} /></button>
      <button type="button" className="qzn-icon-btn" aria-label={t('dmPane.attach.video', 'Vidéo')} title={t('dmPane.attach.video', 'Vidéo')} disabled={busy !== null} onClick={() => upload('video')}><Film size={15} /></button>
      <button type="button" className="qzn-icon-btn" aria-label={t('dmPane.attach.handwritten', 'Message manuscrit')} title={t('dmPane.attach.handwritten', 'Message manuscrit')} disabled={busy !== null} onClick={() => setNoting(true)}><PenLine size={15} /></button>
      <button
        type="button"
        className="qzn-icon-btn"
        aria-pressed={!!recording}
        title={recording ? t('dmPane.attach.stop', 'Arrêter · {{time}} / 0:30', { time: clipTime(recording.elapsed) }) : t('dmPane.attach.clip', 'Clip vocal (max 30s)')}
        aria-label={recording ? t('dmPane.attach.stop', 'Arrêter · {{time}} / 0:30', { time: clipTime(recording.elapsed) }) : t('dmPane.attach.clip', 'Clip vocal (max 30s)')}
        onClick={toggleClip}
      >
        <Mic size={15} />
        {recording && <small>{clipTime(recording.elapsed)}</small>}
      </button>
      <HandwrittenDialog open={noting} onClose={() => setNoting(false)} onSend={sendNote} />
    </>
  );
}

function useShake(peerId: string) {
  const [shaking, setShaking] = useState(false);
  const last = useNudgeStore((s) => s.lastIncoming);
  const shake = useCallback(() => {
    setShaking(true);
    setTimeout(() => setShaking(false), SHAKE_MS);
  }, []);
  useEffect(() => {
    if (last && last.peerId === peerId && Date.now() - last.at < 2000) shake();
  }, [last, peerId, shake]);
  return { shaking, shake };
}

export function ConversationPane({ friend, onBack }: { friend: FriendEntry; onBack: () => void }) {
  const { t } = useTranslation();
  const messages = useDmStore((s) => s.messagesByConv[friend.userId] ?? NO_MESSAGES);
  const me = useAuthStore((s) => s.user);
  const [menu, setMenu] = useState(false);
  const [reporting, setReporting] = useState(false);
  const [winksOpen, setWinksOpen] = useState(false);
  const list = useRef<HTMLOListElement>(null);
  const name = shownName(friend);
  const winks = useWinks('Toi');
  const { shaking, shake } = useShake(friend.userId);

  const failure = useDmStore((s) => s.loadErrors[friend.userId] ?? null);
  useEffect(() => {
    void useDmStore.getState().actions.loadMessages(friend.userId);
  }, [friend.userId]);
  // Messages that could not be read load again once calls answer again.
  useReloadWhenBack(() => useDmStore.getState().actions.loadMessages(friend.userId), failure !== null);
  useLayoutEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages]);

  const cooldown = useNudgeStore((s) => s.cooldownUntil[friend.userId] ?? 0);
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (cooldown <= now) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [cooldown, now]);
  const left = Math.max(0, cooldown - now);
  const wizz = () => {
    setNow(Date.now());
    const answer = useNudgeStore.getState().actions.send(friend.userId, name);
    if (!answer.sent) {
      showToast({ variant: 'warning', title: tr('dmPane.toast.tooSoon', 'Trop tôt'), description: tr('dmPane.toast.tooSoonText', 'Patiente avant de re-wizzer {{pseudo}}.', { pseudo: friend.pseudo }), durationMs: 1500, userError: true });
      return;
    }
    shake();
    showToast({ variant: 'success', title: tr('dmPane.toast.wizzSent', '⚡ Wizz envoyé à {{pseudo}}', { pseudo: friend.pseudo }), description: tr('dmPane.toast.wizzSentText', 'Cooldown 5s avant de pouvoir relancer.'), durationMs: 1800 });
  };
  const call = (video: boolean) => startCall(friend.userId, { video, pseudo: friend.pseudo, avatar: friend.avatarUrl ?? null });
  const lastPeerMessage = [...messages].reverse().find((m) => m.authorId !== 'me' && /^dm-\d+$/.test(m.id));
  const items = listItems(messages);
  // The friends list's own presence, so both panes read the same.
  const presence = useFriendsStore((st) => st.presence[friend.userId] ?? 'offline');
  const game = useFriendsStore((st) => st.currentGame[friend.userId]);

  return (
    <aside className={`qzn-friends-pane qzn-dm-pane${shaking ? ' qzn-dm-shake' : ''}`} data-testid="conversation-pane" data-user-id={friend.userId}>
      <header className="qzn-dm-head">
        <Button size="sm" variant="ghost" onClick={onBack}>{t('dmPane.backFriends', 'Amis')}</Button>
        <button type="button" className="qzn-person-open" onClick={() => useProfilesStore.getState().actions.openModal(friend.userId)}>
          <Avatar src={resolveAvatarUrl(friend.avatarUrl ?? null)} name={name} size="sm" />
          <span className="qzn-dm-head-name">
            <span><StyledUserName nickname={friend.nickname ?? null} username={friend.pseudo} style={friend.usernameStyle ?? null} /> <TierMark tier={friend.tier} /></span>
            <small className="qzn-muted" data-testid="dm-presence" data-presence={presence}>{presence === 'online' ? t('dmPane.online', 'En ligne · Conversation privée') : t('dmPane.presence', '{{presence}} · Conversation privée', { presence: presenceLine(presence, game) })}</small>
          </span>
        </button>
        <span className="qzn-dm-head-actions">
          <button type="button" className="qzn-dm-wizz" title={t('dmTools.wizz', 'Wizz')} onClick={wizz} data-testid="wizz-button">{left > 0 ? t('dmTools.cooldown', 'Cooldown {{s}} s', { s: Math.ceil(left / 1000) }) : t('dmTools.wizzButton', '⚡ Wizz')}</button>
          <button type="button" className="qzn-icon-btn" title={t('dmPane.callAudio', 'Appel audio')} aria-label={t('dmPane.callAudio', 'Appel audio')} onClick={() => call(false)} data-testid="dm-call-audio"><Phone size={15} /></button>
          <button type="button" className="qzn-icon-btn" title={t('dmPane.callVideo', 'Appel vidéo')} aria-label={t('dmPane.callVideo', 'Appel vidéo')} onClick={() => call(true)} data-testid="dm-call-video"><Video size={15} /></button>
          <span className="qzn-dm-picker-anchor">
            <button type="button" className="qzn-icon-btn" title={t('dmTools.winks', 'Winks')} aria-label={t('dmTools.winks', 'Winks')} aria-expanded={winksOpen} onClick={() => setWinksOpen(!winksOpen)}><Sparkles size={15} /></button>
            {winksOpen && <WinkPicker disabled={!!winks.playing} onPlay={(p, received) => { winks.play(p, received, name); setWinksOpen(false); }} />}
          </span>
          <span className="qzn-dm-picker-anchor">
            <button type="button" className="qzn-icon-btn" title={t('dmPane.more', "Plus d'options")} aria-label={t('dmPane.more', "Plus d'options")} aria-expanded={menu} onClick={() => setMenu(!menu)} data-testid="dm-more"><MoreHorizontal size={15} /></button>
            {menu && <PaneMenu friend={friend} onClose={() => setMenu(false)} onReport={() => setReporting(true)} />}
          </span>
        </span>
      </header>
      <div className="qzn-dm-body">
        {winks.playing && <WinkOverlay key={winks.playing.key} wink={winks.playing} onDone={winks.done} />}
        {items.length === 0 && failure !== null ? (
          <ReadFailure testId="dm-failure" title={t('dmPane.loadFailed', 'Conversation indisponible pour l’instant')} reason={failure} />
        ) : items.length === 0 ? (
          <EmptyState title={t('dmPane.emptyTitle', 'Début de votre conversation avec {{pseudo}}', { pseudo: friend.pseudo })} description={t('dmPane.emptyText', 'Sois le premier à dire bonjour.')} />
        ) : (
          <ol className="qzn-dm-list" ref={list} data-testid="dm-messages">
            {items.map((item) =>
              item.kind === 'day' ? (
                <li key={item.key} className="qzn-dm-day" role="separator">{item.label}</li>
              ) : (
                <li key={item.key} className="qzn-dm-cluster" data-mine={item.authorId === 'me'}>
                  <Avatar src={resolveAvatarUrl(item.authorId === 'me' ? null : friend.avatarUrl ?? null)} name={item.authorId === 'me' ? me?.displayName ?? t('dmPane.you', 'Toi') : name} size="sm" />
                  <div>
                    <header>
                      <strong>{item.authorId === 'me' ? t('dmPane.you', 'Toi') : name}</strong> <small className="qzn-muted">{timeLabel(item.startAt)}</small>
                    </header>
                    {item.messages.map((m, i) => (
                      <div key={m.id} className="qzn-dm-message" data-testid="dm-message" data-id={m.id}>
                        {m.content && <RichText content={m.content} />}
                        {m.authorId !== 'me' && m.content && <InlineTranslate text={m.content} size="xs" />}
                        {m.attachment && <AttachmentView attachment={m.attachment} />}
                        {m.authorId !== 'me' && m.content && firstUrl(m.content) && !hasCardAfter(item.messages, i) && <ReceivedLinkCard content={m.content} />}
                      </div>
                    ))}
                  </div>
                </li>
              ),
            )}
          </ol>
        )}
      </div>
      <Composer friend={friend} onSent={() => undefined} />
      {reporting && (
        <ReportDialog
          open
          onClose={() => setReporting(false)}
          title={t('dmPane.reportTitle', 'Signaler {{pseudo}}', { pseudo: friend.pseudo })}
          target={{ contentKind: 'dm_message', contentId: lastPeerMessage ? lastPeerMessage.id.slice(3) : friend.userId, targetUserId: friend.userId }}
          defaultCategory="harassment"
        />
      )}
    </aside>
  );
}

const hasCardAfter = (messages: DmMessage[], i: number) => messages[i + 1]?.attachment?.kind === 'og-preview';
