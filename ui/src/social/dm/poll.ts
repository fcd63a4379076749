// The friends and messages poll, run by the shell every 5 s while signed in:
// incoming friend requests (announced once per browser session) every second
// round, the friend lists and the notifications every third, the one-to-one
// and group conversations every round, announcing what grew since the last
// round; the first round reads everything. Every open client polls the one
// shared database, so what changes seldom is read seldom. Nothing is announced on the
// first round, so opening the app never floods old messages.
import { useEffect, useMemo } from 'react';
import { errorText } from '../../shell/bridge';
import { notifySystem, playNotificationSound } from '../../shell/notify';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';
import { useToastStore } from '../../shell/stores/toast';
import { usePolling } from '../../shell/usePolling';
import { friendsApi } from '../api';
import { friendEntryFromRow, shownName, useFriendsStore, type FriendEntry } from '../stores/friends';
import { selectUnreadCount, useNotificationsStore } from '../stores/notifications';
import { useDmStore } from '../stores/dm';
import { useDmGroupsStore } from '../stores/dmGroups';
import { ellipsis } from './logic';
import { isMuted } from './prefs';

export const POLL_MS = 5000;
export const REQUESTS_EVERY_ROUNDS = 2;
export const LISTS_EVERY_ROUNDS = 3;
export const SEEN_REQUESTS_KEY = 'qu3nzo:friend-requests:seen';

function readSeen(): Set<string> {
  try {
    const raw: unknown = JSON.parse(sessionStorage.getItem(SEEN_REQUESTS_KEY) ?? '[]');
    return new Set(Array.isArray(raw) ? raw.filter((v): v is string => typeof v === 'string') : []);
  } catch {
    return new Set();
  }
}

function saveSeen(seen: Set<string>) {
  try {
    sessionStorage.setItem(SEEN_REQUESTS_KEY, JSON.stringify([...seen]));
  } catch {
    /* the set lives in memory then */
  }
}


/** A system notification for a message, when the settings allow it. */
function notifyMessage(title: string, body: string) {
  const s = useSettingsStore.getState();
  if (s.notificationsEnabled && s.dmSystemNotifEnabled) void notifySystem(title, body);
}

function announceRequest(r: FriendEntry) {
  const name = shownName(r);
  playNotificationSound('notification');
  const id = showToast({
    title: tr('dmPane.poll.requestTitle', "Nouvelle demande d'ami"),
    description: tr('dmPane.poll.requestText', "{{name}} souhaite t'ajouter en ami.", { name }),
    durationMs: 0,
    actions: [
      {
        label: tr('dmPane.poll.accept', 'Accepter'),
        onClick: () => {
          useFriendsStore.getState().actions.apiAcceptRequest(r.userId).then(
            () => showToast({ variant: 'success', title: tr('dmPane.poll.accepted', 'Demande acceptée'), durationMs: 1500 }),
            (e) => showToast({ variant: 'warning', title: tr('dmPane.poll.failed', 'Échec'), description: errorText(e), durationMs: 2400 }),
          );
        },
      },
      { label: tr('dmPane.poll.decline', 'Refuser'), onClick: () => void useFriendsStore.getState().actions.apiDeclineRequest(r.userId).catch(() => undefined) },
    ],
  });
  return id;
}

/** Opens a conversation in the friends area; its pane loads the messages. */
export function openConversation(friendId: string) {
  useDmGroupsStore.getState().actions.setActive(null);
  useDmStore.getState().actions.setActive(friendId);
  useNavigationStore.getState().actions.setNavTab('amis');
}

export function openGroupConversation(groupId: string) {
  useDmStore.getState().actions.setActive(null);
  useDmGroupsStore.getState().actions.setActive(groupId);
  useNavigationStore.getState().actions.setNavTab('amis');
}

/** One poll with its memory between rounds. */
export function createMessagesPoll() {
  let round = 0;
  let seen: Set<string> | null = null;
  let unreadNotifications = -1;
  const announced = new Map<string, string>();

  const requests = async (announce: boolean) => {
    const incoming = (await friendsApi.list('friend_requests_incoming')).map(friendEntryFromRow);
    useFriendsStore.getState().actions.setIncomingRequests(incoming);
    seen ??= readSeen();
    // A request answered elsewhere takes its announcement away.
    for (const [userId, toastId] of announced) {
      if (incoming.some((r) => r.userId === userId)) continue;
      useToastStore.getState().actions.removeToast(toastId);
      announced.delete(userId);
    }
    const fresh = incoming.filter((r) => r.userId && !seen!.has(r.userId));
    if (fresh.length === 0) return;
    for (const r of fresh) seen.add(r.userId);
    saveSeen(seen);
    if (announce) for (const r of fresh) announced.set(r.userId, announceRequest(r));
  };

  const lists = async () => {
    const [friends, outgoing] = await Promise.all([friendsApi.list('friends_list'), friendsApi.list('friend_requests_outgoing')]);
    const a = useFriendsStore.getState().actions;
    a.setFriends(friends.map(friendEntryFromRow));
    a.setOutgoingRequests(outgoing.map(friendEntryFromRow));
  };

  const notifications = async () => {
    await useNotificationsStore.getState().actions.hydrateFromBackend();
    const n = selectUnreadCount(useNotificationsStore.getState());
    if (unreadNotifications >= 0 && n > unreadNotifications) playNotificationSound('notification');
    unreadNotifications = n;
  };

  const conversations = async (announce: boolean) => {
    const dm = useDmStore.getState();
    const before = new Map(dm.conversations.map((c) => [c.friendId, c]));
    const list = await dm.actions.hydrateFromBackend();
    if (!list) return;
    const after = useDmStore.getState();
    const me = useAuthStore.getState().user?.id ?? null;
    for (const c of list) {
      const prev = before.get(c.friendId);
      const open = after.activeConvId === c.friendId;
      // The open conversation follows what the peer writes.
      const fromPeer = !!c.lastAuthorId && c.lastAuthorId !== 'me' && c.lastAuthorId !== me;
      const unreadNow = c.unreadCount > 0 || (prev !== undefined && prev.lastMessage !== c.lastMessage);
      if (open && fromPeer && unreadNow) void after.actions.loadMessages(c.friendId);
      if (!announce) continue;
      const grew = c.unreadCount > (prev?.unreadCount ?? 0) || (open && unreadNow);
      if (!grew || !fromPeer || isMuted(c.friendId)) continue;
      const title = (c.nickname ?? '').trim() || c.pseudo;
      const body = ellipsis(c.lastMessage || tr('dmPane.poll.newMessage', 'Nouveau message'), 140);
      playNotificationSound('message');
      notifyMessage(title, body);
      if (!open) showToast({ title, description: body, durationMs: 6000, action: { label: tr('dmPane.poll.view', 'Voir'), onClick: () => openConversation(c.friendId) } });
    }
  };

  const groups = async (announce: boolean) => {
    const store = useDmGroupsStore.getState();
    const before = new Map(store.groups.map((g) => [g.id, g]));
    const list = await store.actions.hydrateFromBackend();
    const after = useDmGroupsStore.getState();
    if (list && announce) {
      const me = useAuthStore.getState().user?.id ?? null;
      for (const g of list) {
        const prev = before.get(g.id);
        const open = after.activeGroupId === g.id;
        const grew = g.unreadCount > (prev?.unreadCount ?? 0) || (open && prev && prev.lastAt !== g.lastAt);
        if (!grew || !g.lastAuthorId || g.lastAuthorId === me) continue;
        const body = ellipsis(g.lastMessage || tr('dmPane.poll.newMessage', 'Nouveau message'), 140);
        playNotificationSound('message');
        notifyMessage(g.name, body);
        if (!open) showToast({ title: g.name, description: body, durationMs: 6000, action: { label: tr('dmPane.poll.view', 'Voir'), onClick: () => openGroupConversation(g.id) } });
      }
    }
    const active = useDmGroupsStore.getState().activeGroupId;
    if (active) await useDmGroupsStore.getState().actions.loadMessages(active);
  };

  let running = false;
  return async function pollRound() {
    if (running || !useAuthStore.getState().token) return;
    running = true;
    const announce = round > 0;
    const at = round;
    round += 1;
    const step = async (run: () => Promise<void>) => {
      try {
        await run();
      } catch {
        /* the next round retries */
      }
    };
    if (at % REQUESTS_EVERY_ROUNDS === 0) await step(() => requests(announce));
    if (at % LISTS_EVERY_ROUNDS === 0) {
      await step(lists);
      await step(notifications);
    }
    await step(() => conversations(announce));
    await step(() => groups(announce));
    running = false;
  };
}

/** Mounted by the shell while signed in: one round at once, then every 5 s. */
export function useMessagesPoll() {
  const token = useAuthStore((s) => s.token);
  // A new session starts a new poll: its first round announces nothing.
  const poll = useMemo(() => createMessagesPoll(), [token]);
  useEffect(() => {
    if (token) void poll();
  }, [poll, token]);
  usePolling(poll, POLL_MS, !!token);
}
