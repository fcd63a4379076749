// A group conversation: its header with the members, the messages grouped
// in bubbles by author, and the composer.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Send } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, ReadFailure, resolveAvatarUrl } from '../../shell/kit';
import { useReloadWhenBack } from '../../shell/usePolling';
import { showToast } from '../../shell/toasts';
import { trackActivity } from '../activity';
import { GroupSendRefused, useDmGroupsStore, type GroupConversation, type GroupMessage } from '../stores/dmGroups';
import { GROUP_MAX_CHARS, bubbleGroups, charCount, timeLabel } from './logic';

const NO_MESSAGES: GroupMessage[] = [];

export function GroupPane({ group, onBack }: { group: GroupConversation; onBack: () => void }) {
  const { t } = useTranslation();
  const messages = useDmGroupsStore((s) => s.messagesByGroup[group.id] ?? NO_MESSAGES);
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const list = useRef<HTMLOListElement>(null);
  const n = group.members.length;

  const failure = useDmGroupsStore((s) => s.loadErrors[group.id] ?? null);
  useEffect(() => {
    void useDmGroupsStore.getState().actions.loadMessages(group.id);
  }, [group.id]);
  // Messages that could not be read load again once calls answer again.
  useReloadWhenBack(() => useDmGroupsStore.getState().actions.loadMessages(group.id), failure !== null);
  useLayoutEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages]);

  const send = async () => {
    if (!text.trim() || busy) return;
    setBusy(true);
    try {
      await useDmGroupsStore.getState().actions.send(group.id, text);
      trackActivity('dm_group_send');
      setText('');
    } catch (e) {
      if (e instanceof GroupSendRefused) showToast({ variant: 'danger', title: e.title, description: e.message, userError: true });
      else showToast({ variant: 'danger', title: t('dmPane.sendFailed', "Échec de l'envoi"), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <aside className="qzn-friends-pane qzn-dm-pane" data-testid="group-pane" data-group-id={group.id}>
      <header className="qzn-dm-head">
        <Button size="sm" variant="ghost" onClick={onBack}>{t('dmPane.group.back', 'Groupes')}</Button>
        <span className="qzn-dm-head-name">
          <strong>{group.name}</strong>
          <small className="qzn-muted">{t('dmPane.group.members', '{{count}} membres', { count: n })} · {group.members.map((m) => m.pseudo).join(', ')}</small>
        </span>
        <span className="qzn-dm-avatars">
          {group.members.slice(0, 4).map((m) => <Avatar key={m.userId} src={resolveAvatarUrl(m.avatar)} name={m.pseudo} size="sm" />)}
        </span>
      </header>
      <div className="qzn-dm-body">
        {messages.length === 0 && failure !== null ? (
          <ReadFailure testId="dm-failure" title={t('dmPane.loadFailed', 'Conversation indisponible pour l’instant')} reason={failure} />
        ) : messages.length === 0 ? (
          <EmptyState title={t('dmPane.group.emptyTitle', 'Début de la conversation « {{name}} »', { name: group.name })} description={t('dmPane.group.emptyText', 'Envoie le premier message au groupe.')} />
        ) : (
          <ol className="qzn-dm-list" ref={list} data-testid="group-messages">
            {bubbleGroups(messages).map((bubble) => (
              <li key={bubble[0].id} className="qzn-dm-bubbles" data-mine={bubble[0].authorId === 'me'}>
                {bubble[0].authorId !== 'me' && <small className="qzn-muted">{bubble[0].authorPseudo}</small>}
                {bubble.map((m) => (
                  <p key={m.id} className="qzn-dm-bubble" title={timeLabel(m.createdAt)} data-testid="group-message">{m.content}</p>
                ))}
              </li>
            ))}
          </ol>
        )}
      </div>
      <div className="qzn-dm-composer">
        <textarea
          className="qzn-input qzn-dm-input"
          rows={1}
          value={text}
          aria-label={t('dmPane.messageTo', 'Message à {{name}}', { name: group.name })}
          placeholder={t('dmPane.messageTo', 'Message à {{name}}', { name: group.name })}
          aria-invalid={charCount(text) > GROUP_MAX_CHARS}
          data-testid="group-input"
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void send();
            }
          }}
        />
        <Button size="sm" leftIcon={<Send size={14} />} disabled={!text.trim()} loading={busy} onClick={send} data-testid="group-send">{t('dmPane.send', 'Envoyer')}</Button>
      </div>
    </aside>
  );
}

/** Shown when no group conversation is open. */
export const NoGroupSelected = () => {
  const { t } = useTranslation();
  return <EmptyState title={t('dmPane.group.noneTitle', 'Aucun groupe sélectionné')} description={t('dmPane.group.noneText', "Choisis une conversation de groupe pour l'ouvrir.")} />;
};
