// A channel message the real-time link delivers, once the social area has put
// it in its cache and store: it counts unread and is notified by the channel's
// preference, unless it is the viewer's own, an edit, or in the channel on show
// in a focused window.
import type { Frame } from '../../shell/areas/define';
import { notifySystemMention, notifySystemMessage, playNotificationSound } from '../../shell/notify';
import { useAuthStore } from '../../shell/stores/auth';
import { showMessageToast } from '../../shell/toasts';
import { displayNameOf, mentions, toServerMessage } from '../../social';
import { useGroupsStore } from '../stores/groups';

const windowFocused = () => typeof document !== 'undefined' && document.hasFocus();

export function noticeChannelMessage(frame: Frame) {
  const msg = toServerMessage(frame.message, true);
  if (!msg) return;
  const me = useAuthStore.getState().user;
  if (me && msg.authorId === me.id) return;
  const groups = useGroupsStore.getState();
  if (groups.activeChannelId === msg.channelId && windowFocused()) return;
  const pref = groups.notifPrefByChannel[msg.channelId] ?? 'all';
  if (pref === 'muted') return;
  const isMention = mentions(msg.content, me?.displayName ?? '');
  if (pref === 'mentions' && !isMention) return;

  groups.actions.incrementUnread(msg.channelId, isMention);
  const author = displayNameOf(msg.authorId);
  void (isMention ? notifySystemMention(author, msg.content) : notifySystemMessage(author, msg.content));
  showMessageToast({ channelId: msg.channelId, authorName: author, content: msg.content, isMention });
  playNotificationSound(isMention ? 'mention' : 'message');
}
