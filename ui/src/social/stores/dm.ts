// Direct-message conversations as far as the real-time link feeds them:
// pushed messages land in their conversation and raise its unread count.
import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';

export interface DmMessage {
  id: string;
  /** "me" for the user's own messages, else the author's id. */
  authorId: string;
  content: string;
  createdAt: number;
}

export interface DmConversation {
  friendId: string;
  pseudo: string;
  nickname: string | null;
  avatarUrl: string | null;
  lastReadAt: number;
  unreadCount: number;
  lastMessage: string | null;
  lastAuthorId: string | null;
}

export interface DmPeer { pseudo?: string | null; avatarUrl?: string | null }

interface DmState {
  conversations: DmConversation[];
  messagesByConv: Record<string, DmMessage[]>;
  activeConvId: string | null;
  actions: {
    setActive(id: string | null): void;
    receive(convId: string, message: DmMessage, peer?: DmPeer): void;
    markRead(convId: string): void;
    reset(): void;
  };
}

const defaults = () => ({ conversations: [] as DmConversation[], messagesByConv: {}, activeConvId: null });

const readNow = (c: DmConversation): DmConversation => ({ ...c, lastReadAt: Date.now(), unreadCount: 0 });

export const useDmStore = create<DmState>()((set) => ({
  ...defaults(),
  actions: {
    setActive: (id) =>
      set((s) => ({ activeConvId: id, conversations: id ? s.conversations.map((c) => (c.friendId === id ? readNow(c) : c)) : s.conversations })),
    receive: (convId, message, peer) =>
      set((s) => {
        const messages = s.messagesByConv[convId] ?? [];
        if (messages.some((m) => m.id === message.id)) return {};
        const existing = s.conversations.find((c) => c.friendId === convId);
        const base: DmConversation = existing ?? {
          friendId: convId,
          pseudo: peer?.pseudo || convId,
          nickname: null,
          avatarUrl: peer?.avatarUrl ?? null,
          lastReadAt: 0,
          unreadCount: 0,
          lastMessage: null,
          lastAuthorId: null,
        };
        const updated: DmConversation = {
          ...base,
          avatarUrl: base.avatarUrl ?? peer?.avatarUrl ?? null,
          lastMessage: message.content,
          lastAuthorId: message.authorId,
          unreadCount: message.authorId === 'me' ? base.unreadCount : base.unreadCount + 1,
        };
        return {
          conversations: existing ? s.conversations.map((c) => (c.friendId === convId ? updated : c)) : [updated, ...s.conversations],
          messagesByConv: { ...s.messagesByConv, [convId]: [...messages, message] },
        };
      }),
    markRead: (convId) => set((s) => ({ conversations: s.conversations.map((c) => (c.friendId === convId ? readNow(c) : c)) })),
    reset: () => set(defaults()),
  },
}));

// Conversations and drafts belong to the account that wrote them.
onAccountSwitch(() => useDmStore.getState().actions.reset());
