// A loopback stand-in of the outside AI services the end-to-end runs reach:
// an OpenAI-compatible chat (plain, streamed in "data:" lines cut inside
// characters, and with tool calls), its image endpoint, Kling's video jobs,
// and the local model server's API (version, tags, chat, pull progress as
// NDJSON, delete). The client reaches it through its API-host settings; every
// request is recorded, and a message holding "PANNE" makes the chat fail.
import { createServer } from 'node:http';

// A 1×1 PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startAiStandin() {
  const requests = [];
  const state = { models: ['llama3.2:3b'], videoPolls: 0, streamText: 'Bonjour ! Voici la réponse en flux — ça marche 🎮.' };
  const server = createServer(async (req, res) => {
    let raw = '';
    for await (const piece of req) raw += piece;
    let body = {};
    try {
      body = raw ? JSON.parse(raw) : {};
    } catch {
      body = {};
    }
    const u = new URL(req.url, 'http://127.0.0.1');
    requests.push({ method: req.method, path: u.pathname, body, auth: req.headers.authorization ?? null });
    const json = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    const userText = (Array.isArray(body.messages) ? body.messages : []).filter((m) => m.role === 'user').map((m) => m.content).join('\n');

    if (u.pathname === '/v1/chat/completions') {
      if (/PANNE/.test(userText)) return json(500, { error: { message: 'panne du fournisseur' } });
      if (Array.isArray(body.tools) && body.tools.length && /forum/i.test(userText)) {
        return json(200, {
          choices: [{ message: { role: 'assistant', content: '', tool_calls: [{ id: 'call_1', type: 'function', function: { name: 'createPost', arguments: JSON.stringify({ title: 'Tournoi du samedi', body: 'Rendez-vous samedi à 20 h pour le tournoi.', category: 'general' }) } }] } }],
        });
      }
      const answer = /Confirme/.test(userText) ? "C'est fait : le sujet « Tournoi du samedi » est publié dans le forum." : 'OK';
      if (!body.stream) return json(200, { choices: [{ message: { role: 'assistant', content: answer } }] });
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      const words = state.streamText.match(/\S+\s*/g) ?? [];
      const lines = words.map((w) => `data: ${JSON.stringify({ choices: [{ delta: { content: w } }] })}\n`).join('') + 'data: [DONE]\n';
      const bytes = Buffer.from(lines, 'utf8');
      // Pieces of 7 bytes end inside characters and inside lines.
      for (let i = 0; i < bytes.length; i += 7) {
        res.write(bytes.subarray(i, i + 7));
        await sleep(15);
      }
      return res.end();
    }
    if (u.pathname === '/v1/images/generations') return json(200, { data: [{ b64_json: PNG }] });
    if (u.pathname === '/v1/videos/text2video' && req.method === 'POST') return json(200, { code: 0, data: { task_id: 'kling-job-1' } });
    if (u.pathname.startsWith('/v1/videos/text2video/')) {
      state.videoPolls += 1;
      return json(200, { data: state.videoPolls < 2 ? { task_status: 'processing' } : { task_status: 'succeed', task_result: { videos: [{ url: 'https://videos.example/kling-job-1.mp4' }] } } });
    }
    if (u.pathname === '/api/version') return json(200, { version: '0.5.7' });
    if (u.pathname === '/api/tags') return json(200, { models: state.models.map((name) => ({ name })) });
    if (u.pathname === '/api/chat') {
      // One NDJSON line, ended as the server ends each of its lines.
      res.writeHead(200, { 'Content-Type': 'application/x-ndjson' });
      return res.end(`${JSON.stringify({ message: { role: 'assistant', content: 'Réponse locale.' }, done: true })}\n`);
    }
    if (u.pathname === '/api/pull') {
      const name = String(body.name ?? body.model ?? '');
      res.writeHead(200, { 'Content-Type': 'application/x-ndjson' });
      const lines = [{ status: 'pulling manifest' }, { status: 'downloading', completed: 1000, total: 4000 }, { status: 'downloading', completed: 3000, total: 4000 }, { status: 'downloading', completed: 4000, total: 4000 }, { status: 'success' }];
      for (const l of lines) {
        res.write(`${JSON.stringify(l)}\n`);
        await sleep(150);
      }
      if (!state.models.includes(name)) state.models.push(name);
      return res.end();
    }
    if (u.pathname === '/api/delete') {
      state.models = state.models.filter((m) => m !== body.name);
      return json(200, {});
    }
    json(404, { error: `no ${u.pathname}` });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    state,
    /** The client settings that point every service at the stand-in. */
    env: { QZN_OPENAI_API_HOST: url, QZN_KLING_API_HOST: url, QZN_OLLAMA_URL: url },
    close: () => new Promise((r) => server.close(r)),
  };
}
