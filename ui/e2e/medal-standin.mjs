// A loopback stand-in for the clip-sharing service's public developer API,
// which the client reaches at QZN_MEDAL_API_ROOT: "/generate_public_key"
// hands out a public key inside a JSON text, "/latest?userId=&limit=" answers
// an account's latest public clips when the "Authorization" header holds a
// key it handed out (401 otherwise, or once the key is revoked).
//
// `accounts` maps a numeric account id to {name, clips: [{title, url,
// lengthSeconds, views}]}; `calls` records every request ({path, query,
// authorization}); `revokeKeys()` makes every key handed out so far refused.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';

export async function startMedalStandin({ accounts = {}, keyPrefix = 'pub_' } = {}) {
  const fake = { accounts, calls: [], keys: new Set(), port: 0, root: '' };
  fake.revokeKeys = () => fake.keys.clear();
  const server = createServer((req, res) => {
    const u = new URL(req.url, 'http://127.0.0.1');
    const authorization = req.headers.authorization ?? null;
    fake.calls.push({ path: u.pathname, query: Object.fromEntries(u.searchParams), authorization });
    const send = (status, body, type = 'application/json') => {
      res.writeHead(status, { 'Content-Type': type });
      res.end(type === 'application/json' ? JSON.stringify(body) : body);
    };
    if (req.method !== 'GET') return send(405, { error: 'method not allowed' });
    if (u.pathname === '/v1/generate_public_key') {
      const key = `${keyPrefix}${randomBytes(12).toString('hex')}`;
      fake.keys.add(key);
      return send(200, { publicKey: key, note: 'use it as the Authorization header' });
    }
    if (u.pathname === '/v1/latest') {
      if (!authorization || !fake.keys.has(authorization)) return send(401, { error: 'invalid key' });
      const id = u.searchParams.get('userId') ?? '';
      const limit = Math.max(1, Math.min(100, Number(u.searchParams.get('limit')) || 24));
      const account = /^\d+$/.test(id) ? fake.accounts[id] : undefined;
      const clips = (account?.clips ?? []).slice(0, limit).map((c, i) => ({
        contentId: `cid-${id}-${i + 1}`,
        contentTitle: c.title,
        directClipUrl: c.url,
        contentViews: c.views ?? 0,
        contentLikes: c.likes ?? 0,
        videoLengthSeconds: c.lengthSeconds ?? 0,
        createdTimestamp: 1766100000000 + i,
        credits: account ? `Credits to ${account.name} (@${account.name.toLowerCase()})` : '',
      }));
      return send(200, { contentObjects: clips });
    }
    send(404, { error: 'not found' });
  });
  await new Promise((r, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', r);
  });
  fake.port = server.address().port;
  fake.root = `http://127.0.0.1:${fake.port}/v1`;
  fake.stop = () => new Promise((r) => server.close(() => r()));
  return fake;
}
