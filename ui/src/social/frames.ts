// What the social area does with the frames the real-time link delivers:
// channel messages (cache and store; the groups area counts them unread and
// notifies them), direct messages and friends' presence.
import type { Frame, FrameHandler } from '../shell/areas/define';
import { notifySystemMessage, playNotificationSound } from '../shell/notify';
import { serverToFriendPresence } from './presence';
import { useAuthStore } from '../shell/stores/auth';
import { persistMessage, toServerMessage, useChannelMessagesStore } from './stores/channelMessages';
import { useDmStore } from './stores/dm';
import { isMuted } from './dm/prefs';
import { FRIEND_PRESENCES, useFriendsStore, type FriendPresence } from './stores/friends';
import { useProfilesStore } from './stores/profiles';
import { useSettingsStore } from '../shell/stores/settings';

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** True when `content` mentions `name` as "@name" standing as a whole word. */
export function mentions(content: string, name: string): boolean {
  if (!name) return false;
  const re = new RegExp(`(?:^|[^\\p{L}\\p{N}_])@${escapeRegExp(name)}(?![\\p{L}\\p{N}_.\\-])`, 'iu');
  return re.test(content);
}

const windowFocused = () => typeof document !== 'undefined' && document.hasFocus();

/** The name a notice gives a message's author: the profile's, else the friend's, else the id. */
export function displayNameOf(userId: string): string {
  const profile = useProfilesStore.getState().profilesById[userId];
  if (profile) return profile.nickname || profile.pseudo || userId;
  const friend = useFriendsStore.getState().friends.find((f) => f.userId === userId);
  return friend?.pseudo || userId;
}

function onChannelMessage(frame: Frame) {
  const msg = toServerMessage(frame.message, true);
  if (!msg) return;
  persistMessage(msg).catch(() => undefined);
  useChannelMessagesStore.getState().actions.upsertServerMessage(msg);
}

function messageTime(v: unknown): number {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string') {
    const t = Date.parse(v);
    if (Number.isFinite(t)) return t;
  }
  return Date.now();
}

function onDirectMessage(frame: Frame) {
  const friendId = frame.friend_id;
  const m = frame.message as Record<string, unknown> | undefined;
  if (typeof friendId !== 'string' || !friendId || !m || typeof m !== 'object') return;
  if (typeof m.id !== 'string' || typeof m.author_id !== 'string' || typeof m.content !== 'string') return;
  const me = useAuthStore.getState().user;
  if (me && m.author_id === me.id) return;
  const pseudo = typeof m.pseudo === 'string' && m.pseudo ? m.pseudo : null;
  const avatarUrl = typeof m.avatar_url === 'string' && m.avatar_url ? m.avatar_url : null;
  const id = m.id.startsWith('dm-') ? m.id : `dm-${m.id}`;
  const dm = useDmStore.getState();
  dm.actions.receive(friendId, { id, authorId: m.author_id, content: m.content, createdAt: messageTime(m.created_at) }, { pseudo, avatarUrl });

  const settings = useSettingsStore.getState();
  if (!settings.notificationsEnabled || isMuted(friendId)) return;
  if (dm.activeConvId === friendId && windowFocused()) return;
  if (settings.dmSoundEnabled) playNotificationSound('message');
  if (settings.dmSystemNotifEnabled) void notifySystemMessage(pseudo ?? m.author_id, m.content);
}

function onPresenceUpdated(frame: Frame) {
  const raw = frame.user_id;
  if ((typeof raw !== 'string' && typeof raw !== 'number') || String(raw) === '') return;
  const id = String(raw);
  const presence = typeof frame.presence === 'string' ? frame.presence : '';
  const game = typeof frame.game === 'string' && frame.game ? frame.game : null;
  const friends = useFriendsStore.getState().actions;
  if (presence === 'streaming') return friends.setStreaming(id, game);
  if (presence === 'in-game' && game) return friends.setInGame(id, game);
  const value = (FRIEND_PRESENCES as string[]).includes(presence) ? (presence as FriendPresence) : serverToFriendPresence(presence);
  friends.setPresence(id, value);
  if (frame.game === null || frame.game === undefined) friends.clearGame(id);
}

/** What the social area does with each frame type of the real-time link. */
export const frames: Record<string, FrameHandler> = {
  'chat.message.created': onChannelMessage,
  'chat.message.updated': onChannelMessage,
  'dm.message.created': onDirectMessage,
  'presence.updated': onPresenceUpdated,
};
