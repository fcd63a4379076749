import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../shell/bridge/double';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { useGroupsStore } from '../groups';
import { forumTopic } from '../groups/testing';
import { useGemsWalletStore } from '../market';
import { confirmationMessages, parseToolArgs, runTool } from './agent';
import { titleFrom, useAiChatStore } from './stores/chat';

const settings = { provider: 'openai', model: 'gpt-4o', temperature: 0.7, maxTokens: 2048 };

describe('agent tools', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    bridge = installBridgeDouble();
    useAuthStore.setState({ token: 'tok' });
    useGroupsStore.setState({ activeGroupId: null });
    useNavigationStore.getState().actions.reset();
  });

  it.each([
    ['not JSON', '{view: forum', {}],
    ['a JSON list', '[1,2]', {}],
    ['JSON null', 'null', {}],
    ['an object', '{"view":"forum"}', { view: 'forum' }],
  ])('reads arguments that are %s', (_name, text, expected) => {
    expect(parseToolArgs(text)).toEqual(expected);
  });

  it.each([
    ['createPost with no group open', { name: 'createPost', arguments: '{"title":"t","body":"b"}' }, "Aucun groupe ouvert — ouvre d'abord un groupe pour publier."],
    ['configureServer with a port that is not a number', { name: 'configureServer', arguments: '{"party_id":"4","game":"cs2","host":"h","port":"27o15","password":"p"}' }, 'party_id et port doivent être numériques.'],
    ['an unknown view', { name: 'navigate', arguments: '{"view":"casino"}' }, 'Navigation impossible : vue inconnue « casino »'],
  ])('refuses %s without calling the back end', async (_name, call, text) => {
    expect(await runTool(call, { provider: 'openai' })).toEqual({ status: 'error', description: text });
    expect(bridge.calls).toEqual([]);
  });

  it('needs a session for the tools that act for the user, not for navigation', async () => {
    useAuthStore.setState({ token: null });
    expect((await runTool({ name: 'getInfo', arguments: '{}' }, { provider: 'openai' })).description).toBe('Session expirée, reconnecte-toi.');
    expect((await runTool({ name: 'navigate', arguments: '{"view":"forum"}' }, { provider: 'openai' })).status).toBe('done');
    expect(useNavigationStore.getState().scope).toBe('forum');
  });

  it('publishes a forum topic in the open group, default category general', async () => {
    useGroupsStore.setState({ activeGroupId: 'g7' });
    bridge.handle('forum_create_topic', () => ({ topic: forumTopic({ id: '1' }) }));
    const r = await runTool({ name: 'createPost', arguments: '{"title":"Soirée","body":"Ce soir 21h","category":"casino"}' }, { provider: 'openai' });
    expect(r.status).toBe('done');
    expect(bridge.callsOf('forum_create_topic')).toEqual([{ token: 'tok', groupId: 'g7', category: 'general', title: 'Soirée', body: 'Ce soir 21h' }]);
  });

  it('names the action in a failure', async () => {
    useGroupsStore.setState({ activeGroupId: 'g7' });
    bridge.fail('forum_create_topic', 'Titre requis.');
    expect(await runTool({ name: 'createPost', arguments: '{}' }, { provider: 'openai' })).toEqual({ status: 'error', description: 'Publication impossible : Titre requis.' });
  });

  it('generates a banner with the first image model of an image provider, else OpenAI', async () => {
    bridge.handle('ai_list_image_models', (a) => (a?.provider === 'openai' ? ['dall-e-3', 'dall-e-2'] : []));
    bridge.handle('ai_generate_image', () => 'https://img/x.png');
    bridge.handle('gems_get', () => ({ balance: 90, ledger: [] }));
    const r = await runTool({ name: 'generateBanner', arguments: '{"description":"un dragon"}' }, { provider: 'anthropic' });
    expect(r).toEqual({ status: 'done', description: 'Bannière générée', imageUrl: 'https://img/x.png' });
    expect(bridge.callsOf('ai_generate_image')).toEqual([{ token: 'tok', provider: 'openai', model: 'dall-e-3', prompt: 'Bannière large horizontale, composition panoramique : un dragon', size: '1792x1024' }]);
  });

  it('builds the confirmation turn from what was done', () => {
    const msgs = confirmationMessages([{ role: 'user', content: 'publie' }], [
      { call: { name: 'createPost', arguments: '{"title":"A"}' }, result: { status: 'done', description: 'Sujet publié' } },
      { call: { name: 'navigate', arguments: 'oops' }, result: { status: 'error', description: 'Navigation impossible' } },
    ]);
    expect(msgs).toEqual([
      { role: 'user', content: 'publie' },
      { role: 'assistant', content: 'J\'ai effectué : createPost({"title":"A"}) → [OK] Sujet publié; navigate({}) → [ÉCHEC] Navigation impossible' },
      { role: 'user', content: 'Confirme à l\'utilisateur en une phrase ce que tu as fait.' },
    ]);
  });
});

describe('chat store', () => {
  let bridge: BridgeDouble;
  const chat = () => useAiChatStore.getState();
  beforeEach(async () => {
    bridge = installBridgeDouble();
    bridge.handle('plugin:sql|select', () => []).handle('plugin:sql|execute', () => null).handle('gems_get', () => ({ balance: 990, ledger: [] }));
    useAuthStore.setState({ token: 'tok' });
    useGemsWalletStore.setState({ balance: 1000 });
    useGroupsStore.setState({ activeGroupId: 'g1' });
    chat().actions.reset();
    await chat().actions.load();
  });

  it.each([
    ['45 characters stay as they are', 'a'.repeat(45), 'a'.repeat(45)],
    ['46 characters are cut to 45 and an ellipsis', 'b'.repeat(46), `${'b'.repeat(45)}…`],
    ['blank text keeps the default title', '   ', 'Nouvelle conversation'],
  ])('title: %s', (_name, text, title) => {
    expect(titleFrom(text)).toBe(title);
  });

  it('runs the agent tools in order, then asks for a confirmation without tools', async () => {
    const replies = [
      { content: null, tool_calls: [{ id: 'c1', name: 'createPost', arguments: '{"title":"LAN","body":"Samedi"}' }, { id: 'c2', name: 'getStats', arguments: 'not json' }] },
      { content: 'C’est publié !', tool_calls: [] },
    ];
    bridge.handle('ai_function_call', () => replies.shift());
    bridge.handle('forum_create_topic', () => ({ topic: forumTopic({ id: '9' }) }));
    const id = await chat().actions.create('openai');
    await chat().actions.send('Publie un sujet LAN', settings, true);
    const calls = bridge.callsOf('ai_function_call');
    expect(calls).toHaveLength(2);
    expect((calls[0]?.tools as unknown[]).length).toBe(9);
    expect(calls[1]?.tools).toEqual([]);
    expect((calls[1]?.messages as { content: string }[]).slice(-2).map((m) => m.content)).toEqual([
      'J\'ai effectué : createPost({"title":"LAN","body":"Samedi"}) → [OK] Sujet « LAN » publié dans le forum (general); getStats({}) → [OK] Affichage des stats ',
      'Confirme à l\'utilisateur en une phrase ce que tu as fait.',
    ]);
    expect(chat().historyByConversation[id].map((m) => [m.role, m.tool?.toolName ?? m.content])).toEqual([
      ['user', 'Publie un sujet LAN'],
      ['tool', 'createPost'],
      ['tool', 'getStats'],
      ['assistant', 'C’est publié !'],
    ]);
    // Tool actions are shown, never saved.
    const saved = bridge.callsOf('plugin:sql|execute').filter((a) => String(a?.query).startsWith('INSERT INTO ai_messages')).map((a) => (a?.values as unknown[])[2]);
    expect(saved).toEqual(['user', 'assistant']);
  });

  it('appends a streamed reply to its own message even when another conversation opens meanwhile', async () => {
    let finish: () => void = () => undefined;
    bridge.handle('ai_chat_stream', () => new Promise<null>((resolve) => (finish = () => resolve(null))));
    const first = await chat().actions.create('openai');
    const sending = chat().actions.send('Bonjour', settings, false);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    const second = await chat().actions.create('openai');
    bridge.emit('ai-stream-chunk', 'Sa');
    bridge.emit('ai-stream-chunk', 'lut');
    bridge.emit('ai-stream-done', null);
    finish();
    await sending;
    expect(chat().historyByConversation[first].map((m) => m.content)).toEqual(['Bonjour', 'Salut']);
    expect(chat().historyByConversation[second]).toEqual([]);
    expect(chat().loading).toBe(false);
  });

  it('shows a stream error and removes the empty reply', async () => {
    bridge.handle('ai_chat_stream', () => {
      bridge.emit('ai-stream-error', 'Erreur API (401) : bad key');
      return new Promise(() => undefined);
    });
    const id = await chat().actions.create('openai');
    await chat().actions.send('Salut', settings, false);
    expect(chat().error).toBe('Erreur API (401) : bad key');
    expect(chat().historyByConversation[id].map((m) => m.role)).toEqual(['user']);
    // A later chunk of nobody's stream changes nothing: the listeners are gone.
    bridge.emit('ai-stream-chunk', 'x');
    expect(chat().historyByConversation[id]).toHaveLength(1);
  });

  it('keeps a cloud request from going out below 10 gems, not a local one', async () => {
    useGemsWalletStore.setState({ balance: 9 });
    bridge.handle('ai_chat_stream', () => {
      bridge.emit('ai-stream-done', null);
      return null;
    });
    await chat().actions.create('openai');
    await chat().actions.send('Salut', settings, false);
    expect(chat().error).toMatch(/^Solde de gems insuffisant/);
    expect(bridge.callsOf('ai_chat_stream')).toEqual([]);
    await chat().actions.send('Salut', { ...settings, provider: 'ollama', model: 'llama3.2' }, false);
    expect(bridge.callsOf('ai_chat_stream')).toHaveLength(1);
  });
});
