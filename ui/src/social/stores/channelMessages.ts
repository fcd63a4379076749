// Channel messages in memory, backed by the local SQLite database: received
// and sent messages are cached for offline reading, and messages written
// while the real-time link is down wait in the sync queue until it is back.
import { create } from 'zustand';
import { errorText, framework } from '../../shell/bridge';
import { desktopApi } from '../../shell/api';
import { messagesApi, type ChannelMessage as ChannelMessageRecord } from '../api';
import { useAuthStore } from '../../shell/stores/auth';
import { useConnectivityStore } from '../../shell/stores/connectivity';
import { onAccountSwitch } from '../../shell/stores/accountScope';

export type MessageStatus = 'pending' | 'sent' | 'failed';

export interface ChannelMessage {
  id: string;
  localId: string | null;
  channelId: string;
  authorId: string;
  content: string;
  createdAt: string;
  editedAt: string | null;
  status: MessageStatus;
  errorMessage: string | null;
}

/** A message as the server knows it (camelCase). */
export interface ServerMessage {
  id: string;
  channelId: string;
  authorId: string;
  content: string;
  createdAt: string;
  editedAt: string | null;
  clientLocalId: string | null;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const optText = (v: unknown) => (v === null || v === undefined || v === '' ? null : String(v));

/** Reads a server message record (snake_case). With `strictId` only a text id
 *  is accepted, as frames of the link must carry one. */
export function toServerMessage(raw: unknown, strictId = false): ServerMessage | null {
  if (!raw || typeof raw !== 'object') return null;
  const m = raw as Record<string, unknown>;
  const idOk = typeof m.id === 'string' || (!strictId && typeof m.id === 'number');
  if (!idOk || text(m.id) === '') return null;
  return {
    id: text(m.id),
    channelId: text(m.channel_id),
    authorId: text(m.author_id),
    content: text(m.content),
    createdAt: text(m.created_at) || new Date().toISOString(),
    editedAt: optText(m.edited_at),
    clientLocalId: optText(m.client_local_id),
  };
}

/** The answer of a send as the server's message: the send always dates it, echoes its own id and leaves it unedited. */
export const serverMessageOf = (m: ChannelMessageRecord): ServerMessage => ({
  id: m.id,
  channelId: m.channel_id,
  authorId: m.author_id,
  content: m.content,
  createdAt: m.created_at,
  editedAt: m.edited_at,
  clientLocalId: m.client_local_id,
});

export const QUEUE_KIND = 'chat.message';
const HISTORY_LIMIT = 200;

const SQL_CACHE_UPSERT =
  'INSERT INTO messages_cache (id, channel_id, author_id, content, created_at, edited_at) VALUES ($1, $2, $3, $4, $5, $6) ' +
  'ON CONFLICT(id) DO UPDATE SET content = excluded.content, edited_at = excluded.edited_at';
const SQL_CACHE_HISTORY =
  'SELECT id, channel_id, author_id, content, created_at, edited_at FROM messages_cache WHERE channel_id = $1 ' +
  'ORDER BY datetime(created_at) DESC LIMIT $2';
const SQL_QUEUE_INSERT = 'INSERT INTO sync_queue (kind, payload) VALUES ($1, $2)';
const SQL_QUEUE_COUNT = 'SELECT COUNT(*) AS n FROM sync_queue WHERE kind = $1';
const SQL_QUEUE_ROWS = 'SELECT id, payload, retry_count FROM sync_queue WHERE kind = $1 ORDER BY id';
const SQL_QUEUE_DELETE = 'DELETE FROM sync_queue WHERE id = $1';
const SQL_QUEUE_FAILED = 'UPDATE sync_queue SET retry_count = retry_count + 1, last_error = $2 WHERE id = $1';

const LOCAL_DB = 'sqlite:quenzo.db';
let loading: Promise<unknown> | null = null;

/** The local database is opened once per page before its first use; a
 *  failed opening is tried again by the next call. */
function localDb(): Promise<unknown> {
  if (!loading) {
    loading = desktopApi.localDbLoad(LOCAL_DB).catch((e) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

// The local cache and the sync queue hold one account's messages: the
// account they belong to is noted, and another account (or a sign-out)
// empties them before anything else reads or writes them.
export const CACHE_OWNER_KEY = 'qu3nzo:messagesCacheOwner';
const SQL_CLEAR = ['DELETE FROM messages_cache', 'DELETE FROM sync_queue'];
let ownerChecked: Promise<void> = Promise.resolve();

function cacheOwner(): string | null {
  try {
    return localStorage.getItem(CACHE_OWNER_KEY);
  } catch {
    return null;
  }
}

async function takeCacheFor(account: string | null): Promise<void> {
  if (account && cacheOwner() === account) return;
  try {
    await localDb();
    for (const query of SQL_CLEAR) await framework.sqlExecute(query, []);
    if (account) localStorage.setItem(CACHE_OWNER_KEY, account);
    else localStorage.removeItem(CACHE_OWNER_KEY);
  } catch (e) {
    console.warn('[messages] the local cache could not be emptied', errorText(e));
  }
}

async function sqlSelect<T>(query: string, values: unknown[]): Promise<T[]> {
  await ownerChecked;
  await localDb();
  return framework.sqlSelect<T>(query, values);
}

async function sqlExecute(query: string, values: unknown[]): Promise<unknown> {
  await ownerChecked;
  await localDb();
  return framework.sqlExecute(query, values);
}

export async function persistMessage(m: ServerMessage): Promise<void> {
  await sqlExecute(SQL_CACHE_UPSERT, [m.id, m.channelId, m.authorId, m.content, m.createdAt, m.editedAt]);
}

/** Reads the number of queued messages into the connectivity store. */
export async function refreshSyncQueueCount(): Promise<void> {
  try {
    const rows = await sqlSelect<{ n: number }>(SQL_QUEUE_COUNT, [QUEUE_KIND]);
    useConnectivityStore.getState().actions.setMessageQueueCount(Number(rows[0]?.n ?? 0) || 0);
  } catch {
    /* the count is informative only */
  }
}

export function newLocalId(): string {
  try {
    if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return `local-${crypto.randomUUID()}`;
  } catch {
    /* not a secure context: fall through */
  }
  let rand = '';
  while (rand.length < 8) rand += Math.random().toString(36).slice(2);
  return `local-${Date.now().toString(36)}-${rand.slice(0, 8)}`;
}

const sentFrom = (m: ServerMessage, localId: string | null): ChannelMessage => ({
  id: m.id,
  localId,
  channelId: m.channelId,
  authorId: m.authorId,
  content: m.content,
  createdAt: m.createdAt,
  editedAt: m.editedAt,
  status: 'sent',
  errorMessage: null,
});

interface ChannelMessagesState {
  messagesByChannel: Record<string, ChannelMessage[]>;
  draftsByChannel: Record<string, string>;
  typingByChannel: Record<string, string[]>;
  actions: {
    hydrateFromCache(channelId: string): Promise<void>;
    sendOptimistic(input: { channelId: string; content: string; authorId: string }): Promise<ChannelMessage>;
    retry(channelId: string, localId: string): Promise<ChannelMessage>;
    upsertServerMessage(m: ServerMessage): void;
    flushSyncQueue(): Promise<void>;
    setDraft(channelId: string, text: string): void;
    setTyping(channelId: string, userIds: string[]): void;
    reset(): void;
  };
}

const defaults = () => ({ messagesByChannel: {}, draftsByChannel: {}, typingByChannel: {} });

let flushing = false;

export const useChannelMessagesStore = create<ChannelMessagesState>()((set, get) => {
  const patch = (channelId: string, match: (m: ChannelMessage) => boolean, change: (m: ChannelMessage) => ChannelMessage) =>
    set((s) => {
      const list = s.messagesByChannel[channelId];
      if (!list) return {};
      return { messagesByChannel: { ...s.messagesByChannel, [channelId]: list.map((m) => (match(m) ? change(m) : m)) } };
    });
  const markFailed = (channelId: string, localId: string, e: unknown) =>
    patch(channelId, (m) => m.localId === localId, (m) => ({ ...m, status: 'failed', errorMessage: errorText(e) }));
  const confirm = (channelId: string, localId: string, server: ServerMessage) =>
    patch(channelId, (m) => m.localId === localId, () => sentFrom(server, localId));

  // Sends (or queues) a message already shown as pending.
  const deliver = async (msg: ChannelMessage): Promise<ChannelMessage> => {
    const localId = msg.localId ?? msg.id;
    if (!useConnectivityStore.getState().wsConnected) {
      try {
        await sqlExecute(SQL_QUEUE_INSERT, [QUEUE_KIND, JSON.stringify({ channelId: msg.channelId, content: msg.content, clientLocalId: localId })]);
      } catch (e) {
        markFailed(msg.channelId, localId, e);
        throw e;
      }
      await refreshSyncQueueCount();
      return get().messagesByChannel[msg.channelId]?.find((m) => m.localId === localId) ?? msg;
    }
    let server: ServerMessage;
    try {
      server = serverMessageOf(await messagesApi.sendToChannel(msg.channelId, msg.content, localId));
    } catch (e) {
      markFailed(msg.channelId, localId, e);
      throw e;
    }
    try {
      await persistMessage(server);
    } catch (e) {
      console.warn('persistMessage failed (non-blocking)', e);
    }
    confirm(msg.channelId, localId, server);
    return sentFrom(server, localId);
  };

  return {
    ...defaults(),
    actions: {
      hydrateFromCache: async (channelId) => {
        try {
          const rows = await sqlSelect<Record<string, unknown>>(SQL_CACHE_HISTORY, [channelId, HISTORY_LIMIT]);
          const cached = rows
            .map((r) => toServerMessage(r))
            .filter((m): m is ServerMessage => m !== null)
            .reverse()
            .map((m) => sentFrom(m, null));
          const ids = new Set(cached.map((m) => m.id));
          set((s) => {
            const unsent = (s.messagesByChannel[channelId] ?? []).filter(
              (m) => m.status !== 'sent' && !ids.has(m.id) && !(m.localId && ids.has(m.localId)),
            );
            return { messagesByChannel: { ...s.messagesByChannel, [channelId]: [...cached, ...unsent] } };
          });
        } catch (e) {
          console.warn('hydrateFromCache failed', e);
        }
      },

      sendOptimistic: async ({ channelId, content, authorId }) => {
        const localId = newLocalId();
        const msg: ChannelMessage = {
          id: localId,
          localId,
          channelId,
          authorId,
          content,
          createdAt: new Date().toISOString(),
          editedAt: null,
          status: 'pending',
          errorMessage: null,
        };
        set((s) => ({ messagesByChannel: { ...s.messagesByChannel, [channelId]: [...(s.messagesByChannel[channelId] ?? []), msg] } }));
        return deliver(msg);
      },

      retry: async (channelId, localId) => {
        const msg = get().messagesByChannel[channelId]?.find((m) => m.localId === localId);
        if (!msg || msg.status !== 'failed') throw new Error('Message introuvable ou déjà envoyé.');
        patch(channelId, (m) => m.localId === localId, (m) => ({ ...m, status: 'pending', errorMessage: null }));
        return deliver({ ...msg, status: 'pending', errorMessage: null });
      },

      upsertServerMessage: (server) =>
        set((s) => {
          const list = s.messagesByChannel[server.channelId];
          if (!list) return {};
          let next: ChannelMessage[] | null = null;
          const local = server.clientLocalId ? list.findIndex((m) => m.localId === server.clientLocalId) : -1;
          if (local >= 0) {
            next = list.map((m, i) => (i === local ? sentFrom(server, server.clientLocalId) : m));
          } else {
            const at = list.findIndex((m) => m.id === server.id);
            if (at < 0) next = [...list, sentFrom(server, null)];
            // A repeated creation changes nothing; an edit carries its new text.
            else if (server.editedAt && server.editedAt !== list[at].editedAt)
              next = list.map((m, i) => (i === at ? { ...m, content: server.content, editedAt: server.editedAt } : m));
          }
          return next ? { messagesByChannel: { ...s.messagesByChannel, [server.channelId]: next } } : {};
        }),

      flushSyncQueue: async () => {
        if (flushing) return;
        if (!useAuthStore.getState().token) return;
        flushing = true;
        try {
          const rows = await sqlSelect<{ id: number; payload: string }>(SQL_QUEUE_ROWS, [QUEUE_KIND]);
          for (const row of rows) {
            try {
              const p = JSON.parse(String(row.payload)) as { channelId?: unknown; content?: unknown; clientLocalId?: unknown };
              // The queued values go as they were stored; the back end checks them.
              const server = serverMessageOf(await messagesApi.sendToChannel(p.channelId as string, p.content as string, p.clientLocalId as string));
              try {
                await persistMessage(server);
              } catch (e) {
                console.warn('persistMessage failed (non-blocking)', e);
              }
              get().actions.upsertServerMessage({ ...server, clientLocalId: server.clientLocalId ?? optText(p.clientLocalId) });
              await sqlExecute(SQL_QUEUE_DELETE, [row.id]);
            } catch (e) {
              await sqlExecute(SQL_QUEUE_FAILED, [row.id, errorText(e)]).catch(() => undefined);
            }
          }
        } catch (e) {
          console.warn('flushSyncQueue failed', e);
        } finally {
          flushing = false;
          await refreshSyncQueueCount();
        }
      },

      setDraft: (channelId, draft) => set((s) => ({ draftsByChannel: { ...s.draftsByChannel, [channelId]: draft } })),
      setTyping: (channelId, userIds) => set((s) => ({ typingByChannel: { ...s.typingByChannel, [channelId]: userIds } })),
      reset: () => set(defaults()),
    },
  };
});

onAccountSwitch((next) => {
  useChannelMessagesStore.getState().actions.reset();
  ownerChecked = takeCacheFor(next);
  void ownerChecked.then(refreshSyncQueueCount);
});
