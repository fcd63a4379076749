// The AI chat: conversations and their messages kept in the local database,
// a streamed reply appended to the message created for it, and the agent mode
// whose tool calls run here before the model confirms what was done. Only
// one request runs at a time.
import { create } from 'zustand';
import { errorText, framework, listen } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { aiApi, type AiMessage, type ChatSettings } from '../api';
import { AGENT_TOOLS, confirmationMessages, runTool, type ToolResult } from '../agent';
import { aiManaged } from '../managed';
import { gate, refreshBalance } from '../wallet';

export interface ToolAction { toolName: string; toolArgs: string; description: string; status: 'done' | 'error'; imageUrl?: string }
export interface ChatMessage { id: string; conversationId: string; role: 'user' | 'assistant' | 'tool'; content: string; createdAt: string; tool?: ToolAction }
export interface Conversation { id: string; title: string; provider: string; createdAt: string }

export const NEW_TITLE = 'Nouvelle conversation';
export const TITLE_MAX = 45;

const rand = () => Math.random().toString(36).slice(2, 7).padEnd(5, '0');
export const newId = (prefix: 'conv' | 'msg') => `${prefix}-${Date.now()}${rand()}`;

/** The title a first user message gives its conversation. */
export function titleFrom(text: string): string {
  const t = text.trim().replace(/\s+/g, ' ');
  return t.length > TITLE_MAX ? `${t.slice(0, TITLE_MAX)}…` : t || NEW_TITLE;
}

/** The conversation as the providers read it: tool actions stay on screen. */
export const toProvider = (messages: ChatMessage[]): AiMessage[] => messages.filter((m) => m.role !== 'tool').map((m) => ({ role: m.role, content: m.content }));

interface Row { [k: string]: unknown }
const sql = {
  conversations: () => framework.sqlSelect<Row>('SELECT id, title, provider, created_at FROM ai_conversations ORDER BY created_at DESC, id DESC', []),
  messages: (id: string) => framework.sqlSelect<Row>('SELECT id, conversation_id, role, content, created_at FROM ai_messages WHERE conversation_id = ? ORDER BY created_at, rowid', [id]),
  addConversation: (c: Conversation) => framework.sqlExecute('INSERT INTO ai_conversations (id, title, provider, created_at) VALUES (?, ?, ?, ?)', [c.id, c.title, c.provider, c.createdAt]),
  rename: (id: string, title: string) => framework.sqlExecute('UPDATE ai_conversations SET title = ? WHERE id = ?', [title, id]),
  remove: async (id: string) => {
    await framework.sqlExecute('DELETE FROM ai_messages WHERE conversation_id = ?', [id]);
    await framework.sqlExecute('DELETE FROM ai_conversations WHERE id = ?', [id]);
  },
  addMessage: (m: ChatMessage) =>
    framework.sqlExecute('INSERT INTO ai_messages (id, conversation_id, role, content, created_at) VALUES (?, ?, ?, ?, ?)', [m.id, m.conversationId, m.role, m.content, m.createdAt]),
};

const conversationOf = (r: Row): Conversation => ({ id: String(r.id), title: String(r.title ?? NEW_TITLE), provider: String(r.provider ?? ''), createdAt: String(r.created_at ?? '') });
const messageOf = (r: Row): ChatMessage => ({
  id: String(r.id),
  conversationId: String(r.conversation_id),
  role: r.role === 'assistant' ? 'assistant' : 'user',
  content: String(r.content ?? ''),
  createdAt: String(r.created_at ?? ''),
});

/** Saving must not break the screen: a failed write is logged. */
const keep = (p: Promise<unknown>) => p.catch((e) => console.warn('[ai-chat] local save', e));

interface ChatState {
  conversations: Conversation[];
  activeConversationId: string | null;
  historyByConversation: Record<string, ChatMessage[]>;
  loading: boolean;
  dbReady: boolean;
  error: string | null;
  actions: {
    load(): Promise<void>;
    open(id: string): Promise<void>;
    create(provider: string): Promise<string>;
    remove(id: string): Promise<void>;
    rename(id: string, title: string): Promise<void>;
    /** Resolves false when the message was not taken (nothing to send, a
     *  reply running, or a request the wallet cannot pay): the text stays
     *  with the user. */
    send(text: string, settings: ChatSettings, agent: boolean): Promise<boolean>;
    reset(): void;
  };
}

const EMPTY = { conversations: [] as Conversation[], activeConversationId: null as string | null, historyByConversation: {} as Record<string, ChatMessage[]>, loading: false, dbReady: false, error: null as string | null };

export const useAiChatStore = create<ChatState>()((set, get) => {
  const append = (m: ChatMessage) => set((s) => ({ historyByConversation: { ...s.historyByConversation, [m.conversationId]: [...(s.historyByConversation[m.conversationId] ?? []), m] } }));
  const patch = (conversationId: string, id: string, f: (m: ChatMessage) => ChatMessage) =>
    set((s) => ({ historyByConversation: { ...s.historyByConversation, [conversationId]: (s.historyByConversation[conversationId] ?? []).map((m) => (m.id === id ? f(m) : m)) } }));
  const drop = (conversationId: string, id: string) =>
    set((s) => ({ historyByConversation: { ...s.historyByConversation, [conversationId]: (s.historyByConversation[conversationId] ?? []).filter((m) => m.id !== id) } }));
  const message = (conversationId: string, role: ChatMessage['role'], content: string, tool?: ToolAction): ChatMessage => ({ id: newId('msg'), conversationId, role, content, createdAt: new Date().toISOString(), tool });

  /** A streamed reply, appended to `target` as it arrives. */
  const stream = async (settings: ChatSettings, history: AiMessage[], target: ChatMessage): Promise<string> => {
    let text = '';
    const add = (piece: string) => {
      text += piece;
      patch(target.conversationId, target.id, (m) => ({ ...m, content: text }));
    };
    if (settings.provider === 'quenzo') {
      await aiManaged.chatStream({ messages: history, temperature: settings.temperature, maxTokens: settings.maxTokens }, { onDelta: add });
      await refreshBalance();
      return text;
    }
    const offs: (() => void)[] = [];
    try {
      const ended = new Promise<void>((resolve, reject) => {
        offs.push(listen<string>('ai-stream-chunk', (p) => typeof p === 'string' && add(p)));
        offs.push(listen('ai-stream-done', () => resolve()));
        offs.push(listen<string>('ai-stream-error', (p) => reject(new Error(typeof p === 'string' ? p : errorText(p)))));
      });
      ended.catch(() => undefined);
      // The command answers after its last event; either way ends the stream.
      await Promise.race([ended, aiApi.chatStream(settings, history).then(() => ended)]);
      return text;
    } finally {
      for (const off of offs) off();
      void refreshBalance();
    }
  };

  const agentTurn = async (settings: ChatSettings, history: AiMessage[], conversationId: string) => {
    const managed = settings.provider === 'quenzo';
    const first = managed
      ? await aiManaged.functionCall({ messages: history, tools: AGENT_TOOLS, temperature: settings.temperature, maxTokens: settings.maxTokens })
      : await aiApi.functionCall(settings, history, AGENT_TOOLS);
    await refreshBalance();
    const calls = Array.isArray(first?.tool_calls) ? first.tool_calls : [];
    if (calls.length === 0) {
      const answer = message(conversationId, 'assistant', first?.content ?? '');
      append(answer);
      await keep(sql.addMessage(answer));
      return;
    }
    const done: { call: (typeof calls)[number]; result: ToolResult }[] = [];
    for (const call of calls) {
      const result = await runTool(call, { provider: settings.provider });
      done.push({ call, result });
      append(message(conversationId, 'tool', result.description, { toolName: call.name, toolArgs: call.arguments, description: result.description, status: result.status, imageUrl: result.imageUrl }));
    }
    const confirm = confirmationMessages(history, done);
    const second = managed
      ? await aiManaged.functionCall({ messages: confirm, tools: [], temperature: settings.temperature, maxTokens: settings.maxTokens })
      : await aiApi.functionCall(settings, confirm, []);
    await refreshBalance();
    const answer = message(conversationId, 'assistant', second?.content ?? '');
    append(answer);
    await keep(sql.addMessage(answer));
  };

  return {
    ...EMPTY,
    actions: {
      load: async () => {
        let conversations: Conversation[] = [];
        try {
          conversations = (await sql.conversations()).map(conversationOf);
        } catch (e) {
          console.warn('[ai-chat] read', e);
        }
        set({ conversations, dbReady: true, activeConversationId: null, historyByConversation: {} });
        if (conversations[0]) await get().actions.open(conversations[0].id);
      },
      open: async (id) => {
        set({ activeConversationId: id, error: null });
        if (get().historyByConversation[id]) return;
        let rows: ChatMessage[] = [];
        try {
          rows = (await sql.messages(id)).map(messageOf);
        } catch (e) {
          console.warn('[ai-chat] read', e);
        }
        // A message added while reading stays after the stored ones.
        set((s) => ({ historyByConversation: { ...s.historyByConversation, [id]: [...rows, ...(s.historyByConversation[id] ?? []).filter((m) => !rows.some((r) => r.id === m.id))] } }));
      },
      create: async (provider) => {
        const c: Conversation = { id: newId('conv'), title: NEW_TITLE, provider, createdAt: new Date().toISOString() };
        set((s) => ({ conversations: [c, ...s.conversations], activeConversationId: c.id, historyByConversation: { ...s.historyByConversation, [c.id]: [] }, error: null }));
        await keep(sql.addConversation(c));
        return c.id;
      },
      remove: async (id) => {
        set((s) => {
          const conversations = s.conversations.filter((c) => c.id !== id);
          const { [id]: _gone, ...rest } = s.historyByConversation;
          void _gone;
          return { conversations, historyByConversation: rest, activeConversationId: s.activeConversationId === id ? (conversations[0]?.id ?? null) : s.activeConversationId };
        });
        await keep(sql.remove(id));
        const next = get().activeConversationId;
        if (next) await get().actions.open(next);
      },
      rename: async (id, title) => {
        const t = title.trim();
        if (!t) return;
        set((s) => ({ conversations: s.conversations.map((c) => (c.id === id ? { ...c, title: t } : c)) }));
        await keep(sql.rename(id, t));
      },
      send: async (text, settings, agent) => {
        const body = text.trim();
        const conversationId = get().activeConversationId;
        if (!body || get().loading || !conversationId || !settings.model) return false;
        const refused = gate(settings.provider);
        if (refused) {
          set({ error: refused });
          return false;
        }
        const before = get().historyByConversation[conversationId] ?? [];
        const user = message(conversationId, 'user', body);
        append(user);
        set({ loading: true, error: null });
        await keep(sql.addMessage(user));
        if (!before.some((m) => m.role === 'user')) await get().actions.rename(conversationId, titleFrom(body));
        const history = toProvider([...before, user]);
        try {
          if (agent) {
            await agentTurn(settings, history, conversationId);
          } else {
            const target = message(conversationId, 'assistant', '');
            append(target);
            const full = await stream(settings, history, target);
            await keep(sql.addMessage({ ...target, content: full }));
          }
        } catch (e) {
          const msg = errorText(e);
          // An empty reply bubble left by a failed stream goes away.
          const list = get().historyByConversation[conversationId] ?? [];
          const last = list[list.length - 1];
          if (last && last.role === 'assistant' && !last.content) drop(conversationId, last.id);
          set({ error: msg });
          showToast({ variant: 'danger', title: agent ? tr('ai.chat.agentError', 'Erreur Agent') : tr('ai.chat.error', 'Erreur IA'), description: msg, userError: true });
        } finally {
          set({ loading: false });
        }
        return true;
      },
      reset: () => set({ ...EMPTY }),
    },
  };
});
