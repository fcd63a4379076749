// Client of the platform's managed AI ("Qu3nzo IA"): POST requests with JSON
// under <base>/api/ai/, the session token as a bearer token. The server
// charges the gems itself; its answers carry the balance after the charge.
import { tr } from '../shell/i18n/tr';
import { sessionToken } from '../shell/bridge/calls';
import type { AiMessage, AiTool, AiToolCall } from './api';
import { currentManagedBase, isSafeBase } from './config';

const ERRORS: Record<string, [string, string]> = {
  ai_unconfigured: ['ai.managed.unconfigured', "L'IA gérée n'est pas configurée sur le serveur."],
  dlp_blocked: ['ai.managed.dlpBlocked', 'Le message contient un secret potentiel — envoi refusé.'],
  insufficient_gems: ['ai.managed.insufficientGems', 'Solde de gems insuffisant.'],
  rate_limited: ['ai.managed.rateLimited', 'Trop de requêtes IA — patiente une minute.'],
  ai_image_unconfigured: ['ai.managed.imageUnconfigured', "La génération d'image gérée n'est pas configurée sur le serveur."],
  prompt_required: ['ai.managed.promptRequired', 'Aucun prompt fourni.'],
  provider_failed: ['ai.managed.providerFailed', "Le fournisseur d'IA a renvoyé une erreur."],
  not_authenticated: ['ai.managed.notAuthenticated', 'Session expirée — reconnecte-toi.'],
  messages_required: ['ai.managed.messagesRequired', 'Aucun message à envoyer.'],
  prompt_too_large: ['ai.managed.promptTooLarge', 'Le prompt est trop long.'],
};

/** The text a user reads for a managed-AI error code; unknown codes as they are. */
export function managedErrorText(code: string): string {
  const known = ERRORS[code];
  return known ? tr(known[0], known[1]) : code;
}

export class ManagedAiError extends Error {
  constructor(readonly code: string) {
    super(managedErrorText(code));
    this.name = 'ManagedAiError';
  }
}

export interface ManagedOptions { fetchImpl?: typeof fetch; base?: string; token?: string | null }

/** One POST to the managed service; answers the response once its status is good. */
async function post(path: string, body: unknown, opts: ManagedOptions = {}): Promise<Response> {
  const base = opts.base ?? currentManagedBase();
  // No address, or one a token must not travel to: nothing is sent.
  if (!base || !isSafeBase(base)) throw new ManagedAiError('ai_unconfigured');
  const token = opts.token === undefined ? sessionToken() : opts.token;
  if (!token) throw new ManagedAiError('not_authenticated');
  const res = await (opts.fetchImpl ?? fetch)(`${base}/api/ai/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
  });
  if (!res.ok) {
    let code = `http_${res.status}`;
    try {
      const j = (await res.json()) as { error?: unknown };
      if (typeof j?.error === 'string' && j.error) code = j.error;
    } catch {
      /* a body that is not JSON keeps the status code */
    }
    throw new ManagedAiError(code);
  }
  return res;
}

const json = async (res: Response): Promise<Record<string, unknown>> => {
  try {
    const v = await res.json();
    return v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
};
const balanceOf = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export interface StreamHandlers { onDelta(text: string): void }

/** Reads one managed stream: events split by a blank line, each "data:" line
 *  a JSON object with `balance`, `error`, `done` or `delta`. Bytes are decoded
 *  as one UTF-8 stream, so a character cut between two pieces stays whole.
 *  Answers the last balance seen; an `error` event rejects with its text. */
export async function readManagedStream(body: ReadableStream<Uint8Array>, handlers: StreamHandlers): Promise<number | null> {
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  let balance: number | null = null;
  let done = false;
  const handleEvent = (event: string) => {
    for (const raw of event.split('\n')) {
      const line = raw.replace(/\r$/, '');
      if (!line.startsWith('data:')) continue;
      let data: Record<string, unknown>;
      try {
        const parsed = JSON.parse(line.slice(5).trim());
        if (!parsed || typeof parsed !== 'object') continue;
        data = parsed as Record<string, unknown>;
      } catch {
        continue;
      }
      if (balanceOf(data.balance) !== null) balance = balanceOf(data.balance);
      if (typeof data.error === 'string') throw new ManagedAiError(data.error);
      if (data.done) {
        done = true;
        return;
      }
      if (typeof data.delta === 'string' && data.delta) handlers.onDelta(data.delta);
    }
  };
  try {
    while (!done) {
      const { value, done: ended } = await reader.read();
      buffer += ended ? decoder.decode() : decoder.decode(value, { stream: true });
      buffer = buffer.replace(/\r\n/g, '\n');
      let cut: number;
      while (!done && (cut = buffer.indexOf('\n\n')) >= 0) {
        const event = buffer.slice(0, cut);
        buffer = buffer.slice(cut + 2);
        handleEvent(event);
      }
      if (ended) {
        if (!done && buffer.trim()) handleEvent(buffer);
        break;
      }
    }
  } finally {
    if (done) void reader.cancel().catch(() => undefined);
  }
  return balance;
}

export interface ManagedChat { messages: AiMessage[]; temperature: number; maxTokens: number }

export const aiManaged = {
  chat: async (req: ManagedChat, opts?: ManagedOptions): Promise<{ reply: string; balance: number | null }> => {
    const j = await json(await post('chat', req, opts));
    const reply = typeof j.reply === 'string' ? j.reply : typeof j.content === 'string' ? j.content : '';
    return { reply, balance: balanceOf(j.balance) };
  },
  chatStream: async (req: ManagedChat, handlers: StreamHandlers, opts?: ManagedOptions): Promise<number | null> => {
    const res = await post('chat/stream', req, opts);
    if (!res.body) return null;
    return readManagedStream(res.body, handlers);
  },
  functionCall: async (req: ManagedChat & { tools: AiTool[] }, opts?: ManagedOptions): Promise<{ content: string | null; tool_calls: AiToolCall[]; balance: number | null }> => {
    const j = await json(await post('function-call', req, opts));
    const calls = Array.isArray(j.tool_calls) ? (j.tool_calls as Record<string, unknown>[]) : [];
    return {
      content: typeof j.content === 'string' ? j.content : null,
      tool_calls: calls.map((c, i) => ({
        id: typeof c?.id === 'string' ? c.id : `tool-${i}`,
        name: typeof c?.name === 'string' ? c.name : '',
        arguments: typeof c?.arguments === 'string' ? c.arguments : JSON.stringify(c?.arguments ?? {}),
      })),
      balance: balanceOf(j.balance),
    };
  },
  image: async (prompt: string, size = '1024x1024', opts?: ManagedOptions): Promise<{ url: string; balance: number | null }> => {
    const j = await json(await post('image', { prompt, size }, opts));
    return { url: typeof j.url === 'string' ? j.url : '', balance: balanceOf(j.balance) };
  },
};
