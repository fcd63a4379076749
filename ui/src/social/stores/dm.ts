// One-to-one conversations: the list the background poll reads from the back
// end, the messages of each conversation, what the user sends and what the
// real-time link pushes. Attachments that stay on this device (voice clips,
// link cards) live beside the stored messages.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { dmApi } from '../api';
import {
  DM_MAX_CHARS,
  MESSAGES_LIMIT,
  conversationFromRow,
  firstUrl,
  localMessageId,
  mergeLoaded,
  messageFromRow,
  readAgain,
  type DmAttachment,
  type DmConversation,
  type DmMessage,
} from '../dm/logic';

export type { DmAttachment, DmConversation, DmMessage } from '../dm/logic';
export interface DmPeer { pseudo?: string | null; avatarUrl?: string | null; nickname?: string | null }

interface DmState {
  conversations: DmConversation[];
  messagesByConv: Record<string, DmMessage[]>;
  /** Why a conversation's messages could not be read, until they are: its
   *  pane shows that, not the start of a conversation. */
  loadErrors: Record<string, string>;
  activeConvId: string | null;
  hydrationError: string | null;
  hydrating: boolean;
  hydrated: boolean;
  actions: {
    setActive(id: string | null): void;
    /** A local text message (signed out); blank texts are ignored. */
    send(convId: string, content: string, peer?: DmPeer): DmMessage | null;
    sendAttachment(convId: string, attachment: DmAttachment, peer?: DmPeer): DmMessage;
    receive(convId: string, message: DmMessage, peer?: DmPeer): void;
    markRead(convId: string): void;
    /** Answers the list as the back end counted it (null on failure). */
    hydrateFromBackend(): Promise<DmConversation[] | null>;
    loadMessages(peerId: string): Promise<void>;
    /** Sends through the back end (or keeps it local when signed out), then
     *  adds the link card of the first address. Throws the refusal. */
    sendBackend(peerId: string, content: string, peer?: DmPeer): Promise<DmMessage | null>;
    markReadBackend(peerId: string): Promise<void>;
    reset(): void;
  };
}

const defaults = () => ({
  conversations: [] as DmConversation[],
  messagesByConv: {} as Record<string, DmMessage[]>,
  loadErrors: {} as Record<string, string>,
  activeConvId: null as string | null,
  hydrationError: null as string | null,
  hydrating: false,
  hydrated: false,
});

const readNow = (c: DmConversation): DmConversation => ({ ...c, lastReadAt: Date.now(), unreadCount: 0 });

const blankConversation = (convId: string, peer?: DmPeer): DmConversation => ({
  friendId: convId,
  pseudo: peer?.pseudo || convId,
  nickname: peer?.nickname ?? null,
  avatarUrl: peer?.avatarUrl ?? null,
  lastReadAt: 0,
  unreadCount: 0,
  lastMessage: null,
  lastAuthorId: null,
});

/** A peer id as the back end takes it: a positive whole number. */
export function peerNumber(id: string): number {
  const n = Number(id);
  if (!/^\d+$/.test(id) || !Number.isSafeInteger(n) || n <= 0) throw new Error('peer user_id invalide');
  return n;
}

const myId = () => useAuthStore.getState().user?.id ?? null;
const signedIn = () => !!useAuthStore.getState().token;

// Answers to an older load are dropped when a newer one started since.
const loadGeneration: Record<string, number> = {};

export const useDmStore = create<DmState>()((set, get) => {
  /** Adds one of the user's own messages and marks the conversation read. */
  const appendOwn = (convId: string, message: DmMessage, peer?: DmPeer) =>
    set((s) => {
      const existing = s.conversations.find((c) => c.friendId === convId);
      const updated: DmConversation = {
        ...(existing ?? blankConversation(convId, peer)),
        unreadCount: 0,
        lastReadAt: Date.now(),
        lastMessage: message.content || (existing?.lastMessage ?? null),
        lastAuthorId: 'me',
      };
      const messages = s.messagesByConv[convId] ?? [];
      return {
        conversations: existing ? s.conversations.map((c) => (c.friendId === convId ? updated : c)) : [updated, ...s.conversations],
        messagesByConv: { ...s.messagesByConv, [convId]: [...messages, message] },
      };
    });

  return {
    ...defaults(),
    actions: {
      setActive: (id) =>
        set((s) => ({ activeConvId: id, conversations: id ? s.conversations.map((c) => (c.friendId === id ? readNow(c) : c)) : s.conversations })),

      send: (convId, content, peer) => {
        const text = content.trim();
        if (!text) return null;
        const message: DmMessage = { id: localMessageId(), authorId: 'me', content: text, createdAt: Date.now() };
        appendOwn(convId, message, peer);
        return message;
      },

      sendAttachment: (convId, attachment, peer) => {
        const message: DmMessage = { id: localMessageId(), authorId: 'me', content: '', createdAt: Date.now(), attachment };
        appendOwn(convId, message, peer);
        return message;
      },

      receive: (convId, message, peer) =>
        set((s) => {
          const messages = s.messagesByConv[convId] ?? [];
          if (messages.some((m) => m.id === message.id)) return {};
          const existing = s.conversations.find((c) => c.friendId === convId);
          const base = existing ?? blankConversation(convId, peer);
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

      hydrateFromBackend: async () => {
        if (!signedIn()) return null;
        if (!get().hydrated) set({ hydrating: true });
        try {
          const rows = await dmApi.conversations();
          const list = rows.map(conversationFromRow);
          // The open conversation was read here, whatever the back end counted
          // before its messages were marked.
          const active = get().activeConvId;
          set({
            conversations: list.map((c) => (c.friendId === active ? { ...c, unreadCount: 0, lastReadAt: Math.max(c.lastReadAt, Date.now()) } : c)),
            hydrationError: null,
            hydrating: false,
            hydrated: true,
          });
          return list;
        } catch (e) {
          console.warn('[dm] hydrateFromBackend:', errorText(e));
          set({ hydrationError: errorText(e), hydrating: false });
          return null;
        }
      },

      loadMessages: async (peerId) => {
        const me = myId();
        if (!signedIn() || !me || !/^\d+$/.test(me)) return;
        let peer: number;
        try {
          peer = peerNumber(peerId);
        } catch {
          return;
        }
        const generation = (loadGeneration[peerId] = (loadGeneration[peerId] ?? 0) + 1);
        try {
          const rows = await dmApi.messages(peer, MESSAGES_LIMIT);
          if (generation !== loadGeneration[peerId]) return;
          const server = rows.map((r) => messageFromRow(r, me));
          set((s) => ({ messagesByConv: { ...s.messagesByConv, [peerId]: mergeLoaded(server, s.messagesByConv[peerId]) }, loadErrors: readAgain(s.loadErrors, peerId) }));
        } catch (e) {
          console.warn('[dm] loadMessages:', errorText(e));
          // What the conversation showed stays.
          if (generation === loadGeneration[peerId]) set((s) => ({ loadErrors: { ...s.loadErrors, [peerId]: errorText(e) } }));
          return;
        }
        await get().actions.markReadBackend(peerId);
      },

      sendBackend: async (peerId, content, peer) => {
        const text = content.trim();
        if (!text || Array.from(text).length > DM_MAX_CHARS) return null;
        let message: DmMessage | null;
        if (!signedIn()) {
          message = get().actions.send(peerId, text, peer);
        } else {
          const stored = await dmApi.send(peerNumber(peerId), text);
          message = messageFromRow(stored, myId());
          message.authorId = 'me';
          appendOwn(peerId, message, peer);
        }
        const url = firstUrl(text);
        if (url) void addPreview(peerId, url);
        return message;
      },

      markReadBackend: async (peerId) => {
        try {
          await dmApi.markRead(peerNumber(peerId));
          get().actions.markRead(peerId);
        } catch (e) {
          console.warn('[dm] markReadBackend:', errorText(e));
        }
      },

      reset: () => set(defaults()),
    },
  };
});

/** Asks the back end for the page's preview fields; a card is added after
 *  the message when there is something to show. Failures are ignored. */
async function addPreview(peerId: string, url: string) {
  try {
    const og = await dmApi.preview(url);
    const field = (v: unknown) => (typeof v === 'string' && v.trim() ? v : null);
    const card = { title: field(og?.title), description: field(og?.description), image: field(og?.image), siteName: field(og?.site_name) };
    if (!card.title && !card.description && !card.image) return;
    const message: DmMessage = { id: localMessageId(), authorId: 'me', content: '', createdAt: Date.now(), attachment: { kind: 'og-preview', url: field(og?.url) ?? url, ...card } };
    useDmStore.setState((s) => ({ messagesByConv: { ...s.messagesByConv, [peerId]: [...(s.messagesByConv[peerId] ?? []), message] } }));
  } catch {
    /* a card is a bonus */
  }
}

// Conversations and drafts belong to the account that wrote them.
onAccountSwitch(() => useDmStore.getState().actions.reset());
