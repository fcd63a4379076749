// The account's server-side notifications, as the panel and the header's bell
// show them. Not persisted: the back end is the record.
import { create } from 'zustand';
import type { NotificationEntry } from '../../generated/social.records';
import { notificationsApi } from '../api';
import { useAuthStore } from '../../shell/stores/auth';
import { parseServerTime } from '../../shell/serverTime';

export const NOTIFICATION_KINDS = [
  'mention', 'reply', 'follow', 'friend_request', 'friend_accept', 'gems', 'group_invite', 'group_join', 'party_invite', 'post_like',
  'system', 'event_reminder', 'event_rsvp_other', 'verification_decided', 'ticket_received', 'ticket_taken', 'ticket_updated',
  'moderator_invite', 'group_join_request', 'stream_live',
] as const;
export type NotificationKind = (typeof NOTIFICATION_KINDS)[number];

export interface NotificationItem {
  id: string;
  kind: NotificationKind;
  title: string;
  body: string | null;
  actorName: string | null;
  actorAvatarUrl: string | null;
  actorId?: string;
  createdAt: number;
  read: boolean;
  href: string | null;
  payloadJson: string | null;
  eventId?: string;
}

export { parseServerTime };

export function notificationKind(kind: unknown): NotificationKind {
  return (NOTIFICATION_KINDS as readonly unknown[]).includes(kind) ? (kind as NotificationKind) : 'system';
}

/** One entry of `notifications_list` in the store's shape. */
export function notificationFromRow(raw: NotificationEntry, now = Date.now()): NotificationItem {
  return {
    id: String(raw.id),
    kind: notificationKind(raw.kind),
    title: raw.title,
    body: raw.body,
    actorName: null,
    actorAvatarUrl: null,
    createdAt: parseServerTime(raw.created_at, now),
    read: raw.read_at !== null,
    href: null,
    payloadJson: raw.payload_json,
  };
}

/** Only ids the back end can hold (positive integers) are sent. */
export function serverIds(ids: string[]): number[] {
  return ids.filter((id) => /^\d+$/.test(id) && Number(id) > 0 && Number.isSafeInteger(Number(id))).map(Number);
}

function sendRead(ids: string[]) {
  const numeric = serverIds(ids);
  if (!useAuthStore.getState().token || numeric.length === 0) return;
  notificationsApi.markRead(numeric).catch(() => undefined);
}

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

function demoItems(now: number): NotificationItem[] {
  const item = (id: string, kind: NotificationKind, title: string, body: string | null, actorName: string | null, ago: number, read: boolean, extra: Partial<NotificationItem> = {}): NotificationItem => ({
    id, kind, title, body, actorName, actorAvatarUrl: null, createdAt: now - ago, read, href: null, payloadJson: null, ...extra,
  });
  return [
    item('demo-1', 'mention', 'Nova t’a mentionné dans #general', '@toi on lance une partie ce soir ?', 'Nova', 2 * MIN, false, { actorId: 'u-nova' }),
    item('demo-2', 'reply', 'Kaito a répondu à ton post', 'Trop propre ce clutch 🔥', 'Kaito', 25 * MIN, false, { actorId: 'u-kaito' }),
    item('demo-3', 'post_like', 'Lyra et 4 autres aiment ton clip', null, 'Lyra', 2 * HOUR, false),
    item('demo-4', 'follow', 'Sable te suit', null, 'Sable', 9 * HOUR, true),
    item('demo-5', 'mention', 'Vex t’a mentionné dans un commentaire', '@toi regarde la strat à 1:32', 'Vex', DAY + 3 * HOUR, true),
    item('demo-6', 'group_invite', 'Invitation au groupe Les Nocturnes', 'Rejoins-nous pour les tournois du week-end.', 'Mira', DAY + 6 * HOUR, false),
    item('demo-7', 'group_join', 'Zed a rejoint Les Nocturnes', null, 'Zed', 2 * DAY, true),
    item('demo-8', 'system', 'Mise à jour disponible', 'Une nouvelle version de Qu3nzo est prête.', null, 3 * DAY, true),
    item('demo-9', 'event_reminder', 'Rappel : Tournoi CS2 demain 20h', null, null, 4 * DAY, false, { eventId: 'evt-3' }),
    item('demo-10', 'event_rsvp_other', 'Ilan participe à Soirée quiz', null, 'Ilan', 6 * DAY, true, { eventId: 'evt-1' }),
  ];
}

interface NotificationsState {
  items: NotificationItem[];
  actions: {
    markRead(id: string): void;
    markUnread(id: string): void;
    markAllRead(): void;
    dismiss(id: string): void;
    add(item: NotificationItem): void;
    seedDemo(): void;
    hydrateFromBackend(): Promise<void>;
    reset(): void;
  };
}

// Raised by every hydration and reset: only the latest read may land, and
// never one started before a sign-out.
let generation = 0;

export const useNotificationsStore = create<NotificationsState>()((set, get) => ({
  items: [],
  actions: {
    markRead: (id) => {
      set({ items: get().items.map((n) => (n.id === id ? { ...n, read: true } : n)) });
      sendRead([id]);
    },
    markUnread: (id) => set({ items: get().items.map((n) => (n.id === id ? { ...n, read: false } : n)) }),
    markAllRead: () => {
      const unread = get().items.filter((n) => !n.read).map((n) => n.id);
      set({ items: get().items.map((n) => (n.read ? n : { ...n, read: true })) });
      sendRead(unread);
    },
    dismiss: (id) => set({ items: get().items.filter((n) => n.id !== id) }),
    add: (item) => set({ items: [item, ...get().items.filter((n) => n.id !== item.id)] }),
    seedDemo: () => set({ items: demoItems(Date.now()) }),
    hydrateFromBackend: async () => {
      const mine = ++generation;
      let items: NotificationItem[] = [];
      try {
        const rows = await notificationsApi.list(50);
        const now = Date.now();
        items = rows.map((r) => notificationFromRow(r, now));
      } catch {
        /* background read: an empty list */
      }
      if (mine === generation) set({ items });
    },
    reset: () => {
      generation++;
      set({ items: [] });
    },
  },
}));

export const selectUnreadCount = (s: NotificationsState) => s.items.reduce((n, i) => n + (i.read ? 0 : 1), 0);

// Another account's notifications never stay on screen: a new token (or
// signing out) empties the list.
useAuthStore.subscribe((s, prev) => {
  if (s.token !== prev.token) useNotificationsStore.getState().actions.reset();
});
