// Group conversations of the friends area: the caller's list, the messages of
// each conversation, what the user sends and the creation of a new one.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { dmApi } from '../api';
import { GROUP_MAX_CHARS, MESSAGES_LIMIT, charCount, groupFromRow, groupMessageFromRow, readAgain, type GroupConversation, type GroupMessage } from '../dm/logic';

export type { GroupConversation, GroupMessage } from '../dm/logic';

interface DmGroupsState {
  groups: GroupConversation[];
  messagesByGroup: Record<string, GroupMessage[]>;
  /** Why a conversation's messages could not be read, until they are. */
  loadErrors: Record<string, string>;
  activeGroupId: string | null;
  hydrating: boolean;
  hydrated: boolean;
  hydrationError: string | null;
  actions: {
    /** Answers the list as the back end counted it (null on failure). */
    hydrateFromBackend(): Promise<GroupConversation[] | null>;
    setActive(id: string | null): void;
    loadMessages(groupId: string): Promise<void>;
    /** Throws the refusal: too long, signed out, or the back end's text. */
    send(groupId: string, content: string): Promise<GroupMessage | null>;
    markRead(groupId: string): Promise<void>;
    create(name: string, memberIds: string[]): Promise<GroupConversation>;
    reset(): void;
  };
}

const defaults = () => ({
  groups: [] as GroupConversation[],
  messagesByGroup: {} as Record<string, GroupMessage[]>,
  loadErrors: {} as Record<string, string>,
  activeGroupId: null as string | null,
  hydrating: false,
  hydrated: false,
  hydrationError: null as string | null,
});

/** A conversation id as the back end takes it. */
export function groupNumber(id: string): number {
  const n = Number(id);
  if (!/^\d+$/.test(id) || !Number.isSafeInteger(n) || n <= 0) throw new Error('group_id invalide');
  return n;
}

export class GroupSendRefused extends Error {
  constructor(readonly title: string, description: string) {
    super(description);
  }
}

const myId = () => useAuthStore.getState().user?.id ?? null;
const signedIn = () => !!useAuthStore.getState().token;
const loadGeneration: Record<string, number> = {};

export const useDmGroupsStore = create<DmGroupsState>()((set, get) => ({
  ...defaults(),
  actions: {
    hydrateFromBackend: async () => {
      if (!signedIn()) return null;
      if (!get().hydrated) set({ hydrating: true });
      try {
        const rows = await dmApi.groups();
        const list = rows.map(groupFromRow);
        const active = get().activeGroupId;
        set({ groups: list.map((g) => (g.id === active ? { ...g, unreadCount: 0 } : g)), hydrating: false, hydrated: true, hydrationError: null });
        return list;
      } catch (e) {
        console.warn('[dm-group] hydrateFromBackend:', errorText(e));
        set({ hydrating: false, hydrationError: errorText(e) });
        return null;
      }
    },

    setActive: (id) => set((s) => ({ activeGroupId: id, groups: id ? s.groups.map((g) => (g.id === id ? { ...g, unreadCount: 0 } : g)) : s.groups })),

    loadMessages: async (groupId) => {
      if (!signedIn()) return;
      let id: number;
      try {
        id = groupNumber(groupId);
      } catch {
        return;
      }
      const generation = (loadGeneration[groupId] = (loadGeneration[groupId] ?? 0) + 1);
      try {
        const rows = await dmApi.groupMessages(id, MESSAGES_LIMIT);
        if (generation !== loadGeneration[groupId]) return;
        const me = myId();
        const list = rows.map((r) => groupMessageFromRow(r, me));
        set((s) => ({ messagesByGroup: { ...s.messagesByGroup, [groupId]: list }, loadErrors: readAgain(s.loadErrors, groupId) }));
      } catch (e) {
        console.warn('[dm-group] loadMessages:', errorText(e));
        // What the conversation showed stays.
        if (generation === loadGeneration[groupId]) set((s) => ({ loadErrors: { ...s.loadErrors, [groupId]: errorText(e) } }));
        return;
      }
      await get().actions.markRead(groupId);
    },

    send: async (groupId, content) => {
      const text = content.trim();
      if (!text) return null;
      const n = charCount(text);
      if (n > GROUP_MAX_CHARS) throw new GroupSendRefused('Message trop long', `Message trop long (${n}/${GROUP_MAX_CHARS}).`);
      if (!signedIn()) throw new GroupSendRefused('Non connecté', 'Reconnecte-toi pour envoyer un message.');
      const stored = await dmApi.groupSend(groupNumber(groupId), text);
      const message = { ...groupMessageFromRow(stored, myId()), authorId: 'me' };
      set((s) => ({
        messagesByGroup: { ...s.messagesByGroup, [groupId]: [...(s.messagesByGroup[groupId] ?? []), message] },
        groups: s.groups.map((g) => (g.id === groupId ? { ...g, lastMessage: message.content, lastAuthorId: myId(), lastAt: message.createdAt, unreadCount: 0 } : g)),
      }));
      return message;
    },

    markRead: async (groupId) => {
      try {
        await dmApi.groupMarkRead(groupNumber(groupId));
        set((s) => ({ groups: s.groups.map((g) => (g.id === groupId ? { ...g, unreadCount: 0 } : g)) }));
      } catch (e) {
        console.warn('[dm-group] markRead:', errorText(e));
      }
    },

    create: async (name, memberIds) => {
      const row = await dmApi.groupCreate(name.trim(), memberIds.map(Number));
      const group = groupFromRow(row);
      set((s) => ({ groups: [group, ...s.groups.filter((g) => g.id !== group.id)], activeGroupId: group.id }));
      return group;
    },

    reset: () => set(defaults()),
  },
}));

onAccountSwitch(() => useDmGroupsStore.getState().actions.reset());
