import { beforeEach, describe, expect, it } from 'vitest';
import { useStreamMetaStore } from '../broadcast/metaStore';
import { CHAT_KEY, MAX_MESSAGES, nameColour, useStreamChatStore, type ChatMessage } from './chatStore';
import { runChatCommand } from './commands';

const chat = () => useStreamChatStore.getState();
const a = () => chat().actions;

let n = 0;
const line = (user: string, content = 'salut', extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id: String(++n), platform: 'twitch', channel: 's-1', user, displayName: user, color: null, usernameStyle: null, badges: [], content, ts: 0,
  isMod: false, isSubscriber: false, isBroadcaster: false, ...extra,
});

beforeEach(() => {
  localStorage.clear();
  a().clear();
  useStreamChatStore.setState({ banWords: [], slowmodeMs: 0, mutedUsers: [] });
});

describe('message intake', () => {
  it.each([
    ['a muted viewer is hidden', () => a().mute('Bob'), line('bob'), 'mute'],
    ['a muted broadcaster stays visible', () => a().mute('Ana'), line('Ana', 'x', { isBroadcaster: true }), undefined],
    ['a ban word, any case', () => a().addBanWord('Noob'), line('bob', 'quel NOOBy'), 'banword'],
    ['a ban word from the broadcaster too', () => a().addBanWord('noob'), line('Ana', 'noob', { isBroadcaster: true }), 'banword'],
    ['no filter', () => undefined, line('bob'), undefined],
  ])('%s', (_name, setup, msg, reason) => {
    setup();
    expect(a().receive(msg).hiddenReason).toBe(reason);
    expect(chat().messages.at(-1)!.hidden).toBe(reason ? true : undefined);
  });

  it('slow mode 5 s: a second line at 3 s is hidden and keeps the timer; a third at 5.5 s shows', () => {
    a().setSlowmodeMs(5000);
    expect(a().receive(line('bob'), 0).hidden).toBeUndefined();
    expect(a().receive(line('BOB'), 3000).hiddenReason).toBe('slowmode');
    expect(a().receive(line('bob'), 5500).hidden).toBeUndefined();
    expect(chat().lastUserTs.bob).toBe(5500);
  });

  it('slow mode spares moderators and the broadcaster', () => {
    a().setSlowmodeMs(5000);
    for (const extra of [{ isMod: true }, { isBroadcaster: true }]) {
      a().receive(line('m', 'a', extra), 0);
      expect(a().receive(line('m', 'b', extra), 1000).hidden).toBeUndefined();
    }
  });

  it('keeps 300 lines: the 301st drops the oldest', () => {
    for (let i = 0; i < MAX_MESSAGES + 1; i++) a().receive(line(`u${i}`, `m${i}`));
    expect(chat().messages).toHaveLength(MAX_MESSAGES);
    expect(chat().messages[0]!.content).toBe('m1');
    expect(chat().messages.at(-1)!.content).toBe('m300');
  });

  it('clears lines and last times, stores the filters but no line', () => {
    a().addBanWord(' spam ');
    a().addBanWord('spam');
    a().receive(line('bob'));
    a().setSlot('twitch', { channel: 's-1', status: 'open', errorMessage: 'x' });
    const stored = JSON.parse(localStorage.getItem(CHAT_KEY)!).state;
    expect(stored.banWords).toEqual(['spam']);
    expect(stored.messages).toBeUndefined();
    expect(stored.platforms.twitch).toEqual({ channel: 's-1', status: 'idle', errorMessage: null });
    a().clear();
    expect(chat().messages).toEqual([]);
    expect(chat().lastUserTs).toEqual({});
  });

  it('colours a name from its characters', () => {
    expect(nameColour('a')).toBe('hsl(97 72% 62%)');
    expect(nameColour('ab')).toBe(`hsl(${(97 * 31 + 98) % 360} 72% 62%)`);
  });
});

describe('chat commands', () => {
  it.each([
    ['/slow -1', 'Usage', '/slow {secondes}', 0],
    ['/slow abc', 'Usage', '/slow {secondes}', 0],
    ['/slow 2.6', 'Slowmode activé', '3s par utilisateur', 3000],
    ['/slowoff', 'Slowmode désactivé', undefined, 0],
    ['/wat', 'Commande inconnue', '/wat — voir l’onglet Mod', 0],
  ])('%s', (text, title, description, slowmodeMs) => {
    const out = runChatCommand(text);
    expect([out.title, out.description]).toEqual([title, description]);
    expect(chat().slowmodeMs).toBe(slowmodeMs);
  });

  it('renames the stream, mutes, unmutes and clears', () => {
    expect(runChatCommand('/rename  Soirée ranked ').title).toBe('Titre mis à jour');
    expect(useStreamMetaStore.getState().title).toBe('Soirée ranked');
    expect(runChatCommand('/rename').description).toBe('/rename {nouveau_titre}');
    expect(runChatCommand('/ban Bob').title).toBe('Utilisateur muté');
    expect(chat().mutedUsers).toEqual(['bob']);
    expect(runChatCommand('/unban bob').title).toBe('Utilisateur démuté');
    expect(chat().mutedUsers).toEqual([]);
    a().receive(line('x'));
    expect(runChatCommand('/clear').title).toBe('Chat vidé');
    expect(chat().messages).toEqual([]);
  });
});
