import { afterEach, describe, expect, it, vi } from 'vitest';
import { aiManaged, managedErrorText, ManagedAiError, readManagedStream } from './managed';
import { setManagedBase } from './config';

/** A body delivered in the given byte pieces. */
function body(pieces: Uint8Array[]): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream({
    pull(c) {
      if (i < pieces.length) c.enqueue(pieces[i++]);
      else c.close();
    },
  });
}
const enc = new TextEncoder();
/** The text cut every `n` bytes, so pieces end inside characters and lines. */
const cutEvery = (text: string, n: number) => {
  const bytes = enc.encode(text);
  const out: Uint8Array[] = [];
  for (let i = 0; i < bytes.length; i += n) out.push(bytes.slice(i, i + n));
  return out;
};

async function run(text: string, n: number) {
  const deltas: string[] = [];
  const balance = await readManagedStream(body(cutEvery(text, n)), { onDelta: (d) => deltas.push(d) });
  return { text: deltas.join(''), balance };
}

describe('managed stream reader', () => {
  const stream = 'data: {"balance":90}\n\ndata: {"delta":"Salut "}\n\ndata: {"delta":"l’équipe 🎮"}\n\ndata: pas du json\n\n: commentaire\n\ndata: {"delta":" !","balance":80}\n\ndata: {"done":true}\n\ndata: {"delta":"après la fin"}\n\n';
  it.each([1, 2, 3, 5, 7, 64, 4096])('keeps every character whole with pieces of %i bytes', async (n) => {
    expect(await run(stream, n)).toEqual({ text: 'Salut l’équipe 🎮 !', balance: 80 });
  });

  it.each([
    ['CRLF line ends', 'data: {"delta":"a"}\r\n\r\ndata: {"delta":"b"}\r\n\r\n', 'ab', null],
    ['a last event without its blank line', 'data: {"delta":"a"}\n\ndata: {"delta":"b","balance":3}', 'ab', 3],
    ['lines that are JSON but not objects', 'data: 42\n\ndata: "x"\n\ndata: {"delta":"ok"}\n\n', 'ok', null],
    ['an empty body', '', '', null],
  ])('%s', async (_name, text, expected, balance) => {
    expect(await run(text, 3)).toEqual({ text: expected, balance });
  });

  it('stops at an error event with its text, after the text before it', async () => {
    const deltas: string[] = [];
    const p = readManagedStream(body(cutEvery('data: {"delta":"a"}\n\ndata: {"error":"insufficient_gems"}\n\ndata: {"delta":"b"}\n\n', 4)), { onDelta: (d) => deltas.push(d) });
    await expect(p).rejects.toThrow('Solde de gems insuffisant.');
    expect(deltas).toEqual(['a']);
  });
});

describe('managed calls', () => {
  afterEach(() => setManagedBase(null));

  it.each([
    ['no address configured', '', 'tok', "L'IA gérée n'est pas configurée sur le serveur."],
    ['a plain http address off this machine', 'http://ai.example.net', 'tok', "L'IA gérée n'est pas configurée sur le serveur."],
    ['no session', 'https://ai.example.net', null, 'Session expirée — reconnecte-toi.'],
  ])('sends nothing with %s', async (_name, base, token, text) => {
    const fetchImpl = vi.fn();
    await expect(aiManaged.chat({ messages: [], temperature: 0.7, maxTokens: 16 }, { base, token, fetchImpl: fetchImpl as unknown as typeof fetch })).rejects.toThrow(text);
    expect(fetchImpl).not.toHaveBeenCalled();
  });

  it.each([
    ['a known code', 429, '{"error":"rate_limited"}', 'Trop de requêtes IA — patiente une minute.'],
    ['an unknown code as it is', 400, '{"error":"quota_week"}', 'quota_week'],
    ['a body that is not JSON', 502, '<html>', 'http_502'],
  ])('turns a failed answer with %s into text', async (_name, status, text, expected) => {
    const fetchImpl = vi.fn(async () => new Response(text, { status }));
    await expect(aiManaged.image('chat', '1024x1024', { base: 'https://ai.example.net', token: 't', fetchImpl: fetchImpl as unknown as typeof fetch })).rejects.toThrow(expected);
  });

  it('posts JSON with the bearer token under /api/ai/ and reads the reply and balance', async () => {
    const fetchImpl = vi.fn(async (..._a: unknown[]) => new Response('{"reply":"OK","balance":40}', { status: 200 }));
    const answer = await aiManaged.chat({ messages: [{ role: 'user', content: 'x' }], temperature: 0, maxTokens: 16 }, { base: 'http://127.0.0.1:3000', token: 'abc', fetchImpl: fetchImpl as unknown as typeof fetch });
    expect(answer).toEqual({ reply: 'OK', balance: 40 });
    const [url, init] = fetchImpl.mock.calls[0] as [string, RequestInit];
    expect(url).toBe('http://127.0.0.1:3000/api/ai/chat');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer abc' });
    expect(JSON.parse(String(init.body))).toEqual({ messages: [{ role: 'user', content: 'x' }], temperature: 0, maxTokens: 16 });
  });

  it('reads tool calls whose arguments come as objects', async () => {
    const fetchImpl = vi.fn(async () => new Response('{"content":null,"tool_calls":[{"name":"navigate","arguments":{"view":"forum"}}],"balance":5}', { status: 200 }));
    const r = await aiManaged.functionCall({ messages: [], tools: [], temperature: 0, maxTokens: 1 }, { base: 'https://a.b', token: 't', fetchImpl: fetchImpl as unknown as typeof fetch });
    expect(r).toEqual({ content: null, tool_calls: [{ id: 'tool-0', name: 'navigate', arguments: '{"view":"forum"}' }], balance: 5 });
  });

  it('keeps unknown codes readable', () => {
    expect(managedErrorText('dlp_blocked')).toBe('Le message contient un secret potentiel — envoi refusé.');
    expect(new ManagedAiError('x').message).toBe('x');
  });
});
