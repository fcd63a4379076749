import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

// The emoticons are kept per account: every load signs account 7 in.
const load = async () => {
  const store = await import('./emoticons');
  (await import('../../shell/stores/accountScope')).switchAccount('7');
  return store;
};

describe('emoticons store', () => {
  it('starts with the 118 built-ins, each with its own shortcode', async () => {
    const { useEmoticonsStore } = await load();
    const list = useEmoticonsStore.getState().emoticons;
    expect(list).toHaveLength(118);
    expect(new Set(list.map((e) => e.shortcode)).size).toBe(118);
    expect(list[0]).toMatchObject({ id: 'em-smile', shortcode: ':smile:', builtin: true, source: 'builtin', createdAt: 0 });
  });

  it.each([
    ['Party', null],
    ['my emote', null],
    ['', null],
    ['::', null],
    ['GG2', ':gg2:'],
    [' :Rage_Quit-2: ', ':rage_quit-2:'],
  ])('adding %j stores %j', async (code, stored) => {
    const { useEmoticonsStore } = await load();
    const id = useEmoticonsStore.getState().actions.add(code, 'emoji', ' 🎯 ');
    const mine = useEmoticonsStore.getState().emoticons.filter((e) => !e.builtin);
    if (stored === null) {
      expect(id).toBeNull();
      expect(mine).toEqual([]);
    } else {
      expect(id).toMatch(/^em-[0-9a-z]{8}$/);
      expect(mine).toEqual([expect.objectContaining({ id, shortcode: stored, value: '🎯', source: 'mine' })]);
    }
  });

  it('never changes or removes a built-in, and applies only valid new shortcodes', async () => {
    const { useEmoticonsStore } = await load();
    const a = useEmoticonsStore.getState().actions;
    a.update('em-smile', { value: 'x' });
    a.remove('em-smile');
    expect(useEmoticonsStore.getState().emoticons[0]).toMatchObject({ id: 'em-smile', value: '😄' });
    const id = a.add('mine', 'image', 'data:image/png;base64,AA')!;
    a.update(id, { shortcode: 'bad code' });
    a.update(id, { shortcode: 'smile' });
    expect(useEmoticonsStore.getState().emoticons.find((e) => e.id === id)!.shortcode).toBe(':mine:');
    a.update(id, { shortcode: 'Better' });
    expect(useEmoticonsStore.getState().emoticons.find((e) => e.id === id)!.shortcode).toBe(':better:');
    a.remove(id);
    expect(useEmoticonsStore.getState().emoticons).toHaveLength(118);
  });

  it('keeps own and received entries after the built-ins across a reload, dropping stored built-in copies', async () => {
    const first = (await load()).useEmoticonsStore;
    const a = first.getState().actions;
    const recv = a.addReceived('wow', 'image', 'https://cdn.example/wow.png', 'kai')!;
    a.add('mine', 'emoji', '🦖');
    a.promoteReceived(recv);
    const stored = JSON.parse(localStorage.getItem('qu3nzo.emoticons@7')!);
    expect(stored.version).toBe(1);
    expect(stored.state.emoticons.map((e: { shortcode: string }) => e.shortcode)).toEqual([':wow:', ':mine:']);
    stored.state.emoticons.unshift({ id: 'em-smile', shortcode: ':smile:', kind: 'emoji', value: 'old', builtin: true, source: 'builtin', createdAt: 0 });
    localStorage.setItem('qu3nzo.emoticons@7', JSON.stringify(stored));
    vi.resetModules();
    const again = (await load()).useEmoticonsStore.getState().emoticons;
    expect(again).toHaveLength(120);
    expect(again[0].value).toBe('😄');
    expect(again.slice(118).map((e) => [e.shortcode, e.source, e.receivedFrom])).toEqual([
      [':wow:', 'mine', 'kai'],
      [':mine:', 'mine', undefined],
    ]);
  });

  it.each([
    ['', []],
    ['gg :GG: wp', [['text', 'gg '], ['emoticon', ':GG:'], ['text', ' wp']]],
    [':nope::fire:', [['text', ':nope:'], ['emoticon', ':fire:']]],
    ['a:b c', [['text', 'a:b c']]],
  ])('parses %j', async (text, expected) => {
    const { parseEmoticons, useEmoticonsStore } = await load();
    const parts = parseEmoticons(text, useEmoticonsStore.getState().emoticons);
    expect(parts.map((p) => [p.type, p.text])).toEqual(expected);
  });

  it('shows the picture categories only when they have entries', async () => {
    const { pickerCategories, useEmoticonsStore } = await load();
    expect(pickerCategories(useEmoticonsStore.getState().emoticons)).toEqual([]);
    useEmoticonsStore.getState().actions.addReceived('wow', 'image', 'https://cdn.example/wow.png', 'kai');
    expect(pickerCategories(useEmoticonsStore.getState().emoticons).map((c) => [c.id, c.name])).toEqual([['qzn_recv', 'Reçues']]);
  });
});
