import { describe, expect, it } from 'vitest';
import type { Post } from '../../social';
import { emojiFileName, emojiParts, isImageValue, panelPlace } from './emoji';
import {
  badgeText, channelFromRow, channelNumber, chooseSurface, DEFAULT_SETTINGS, filterChannels, gateOf, mergeAtBottom, normalizeChannelName, OPEN_CAPS,
  restrictedColumns, savedAsHint, sectionsOf, settingsFromRow, toggledMatrix, type Channel,
} from './logic';

const ch = (p: Partial<Channel> & { id: string; name: string }): Channel => ({
  groupId: 'G', type: 'text', topic: null, position: 0, categoryId: null, unreadCount: 0, emoji: null, color: null, ...p,
});

describe('channel names', () => {
  it.each([
    ['Général — Annonces!', 'gnral-annonces'],
    ['  Le_Salon  de  jeu ', 'le-salon-de-jeu'],
    ['---a--b---', 'a-b'],
    ['x'.repeat(40), 'x'.repeat(32)],
    ['été', 't'],
    ['🎮', ''],
  ])('%j is stored as %j', (typed, stored) => expect(normalizeChannelName(typed)).toBe(stored));

  it('shows the stored form only when it differs and is not empty', () => {
    expect(savedAsHint('Salon Jeux')).toBe('salon-jeux');
    expect(savedAsHint('salon')).toBeNull();
    expect(savedAsHint('   ')).toBeNull();
    expect(savedAsHint('ééé')).toBeNull();
  });
});

describe('channel list', () => {
  const list = [
    ch({ id: '1', name: 'general', topic: 'On discute' }),
    ch({ id: '2', name: 'news-fr', categoryId: '7' }),
    ch({ id: '3', name: 'vocal', type: 'voice', categoryId: '9' }),
    ch({ id: '4', name: 'old', categoryId: '99' }),
  ];
  const categories = [{ id: '9', groupId: 'G', name: 'Jeux', color: null, position: 2 }, { id: '7', groupId: 'G', name: 'Infos', color: null, position: 1 }];

  it('filters by kind and by name or topic', () => {
    const ids = (f: Parameters<typeof filterChannels>[1], q = '') => filterChannels(list, f, q).map((c) => c.id);
    expect(ids('announcements')).toEqual(['2']);
    expect(ids('text')).toEqual(['1', '4']);
    expect(ids('voice')).toEqual(['3']);
    expect(ids('all', 'DISCUTE')).toEqual(['1']);
  });

  it('puts uncategorised first, then categories by position, then unknown category ids', () => {
    const sections = sectionsOf(list, categories);
    expect(sections.map((s) => [s.title, s.channels.map((c) => c.id)])).toEqual([
      ['Tous les channels', ['1']], ['Infos', ['2']], ['Jeux', ['3']], ['Catégorie #99', ['4']],
    ]);
    // A category with no matching channel still shows, empty.
    expect(sectionsOf([list[0]], categories).map((s) => s.channels.length)).toEqual([1, 0, 0]);
  });

  it('reads rows with numbers or nulls and caps the badge', () => {
    const c = channelFromRow({ id: '17', group_id: 'G', name: 'a', type: 'voice', topic: null, position: 3, categoryId: 5, unreadCount: 150, emoji: null, color: '#fff' });
    expect([c.categoryId, c.type, badgeText(c.unreadCount), badgeText(99)]).toEqual(['5', 'voice', '99+', '99']);
    const plain = channelFromRow({ id: '2', group_id: 'G', name: 'b', type: 'forum', topic: ' ', position: 0, categoryId: null, unreadCount: 0, emoji: '', color: null });
    expect([plain.categoryId, plain.type, plain.topic, plain.emoji]).toEqual([null, 'text', null, null]);
  });

  it.each([['17', 17], ['0', null], ['+17', null], ['1e1', null], ['', null]])('channel id %j is %j', (id, n) => expect(channelNumber(id)).toBe(n));
});

describe('surfaces and gates', () => {
  it('opens voice first in a voice channel and moves on when a surface is switched off', () => {
    expect(chooseSurface('voice', DEFAULT_SETTINGS, null)).toBe('voice');
    expect(chooseSurface('text', DEFAULT_SETTINGS, null)).toBe('chat');
    expect(chooseSurface('voice', { ...DEFAULT_SETTINGS, allowChat: false }, 'chat')).toBe('voice');
    expect(chooseSurface('voice', { ...DEFAULT_SETTINGS, allowChat: false, allowVoice: false }, 'chat')).toBe('stream');
    expect(chooseSurface('text', { ...DEFAULT_SETTINGS, allowChat: false }, 'chat')).toBeNull();
  });

  it('needs both the minimum role and the capability', () => {
    const s = settingsFromRow({ channelId: '1', ...DEFAULT_SETTINGS, minRoleRead: 'moderator' });
    expect(gateOf('chat', 'member', s, OPEN_CAPS)).toEqual({ open: false, minRole: 'moderator' });
    expect(gateOf('chat', 'admin', s, OPEN_CAPS).open).toBe(true);
    expect(gateOf('chat', 'owner', s, { ...OPEN_CAPS, can_view: false }).open).toBe(false);
    expect(settingsFromRow({ channelId: '1', ...DEFAULT_SETTINGS, minRoleRead: 'boss' }).minRoleRead).toBe('member');
  });

  it('drops a matrix row once every box is off and flags restricted columns', () => {
    const once = toggledMatrix([], '5', 'can_send');
    expect(once).toEqual([{ role_id: '5', can_view: false, can_send: true, can_voice: false, can_stream: false }]);
    expect([...restrictedColumns(once)]).toEqual(['can_send']);
    expect(toggledMatrix(once, '5', 'can_send')).toEqual([]);
  });
});

describe('channel feed', () => {
  const post = (id: number, content = `p${id}`) => ({ id, content }) as Post;
  it('keeps the shown order, refreshes shown posts, adds new ones at the bottom and drops gone ones', () => {
    const merged = mergeAtBottom([post(1), post(2), post(3)], [post(2, 'edited'), post(3), post(4), post(5)]);
    expect(merged.map((p) => [p.id, p.content])).toEqual([[2, 'edited'], [3, 'p3'], [4, 'p4'], [5, 'p5']]);
  });
});

describe('emoji', () => {
  it('names pictures by code points without the variation selector', () => {
    expect(emojiFileName('❤️')).toBe('2764');
    expect(emojiFileName('👩‍💻')).toBe('1f469-200d-1f4bb');
    expect(emojiFileName('👍🏽')).toBe('1f44d-1f3fd');
  });

  it('splits text into text and emoji sequences', () => {
    expect(emojiParts('go 🎮!').map((p) => p.kind === 'emoji' ? p.file : p.text)).toEqual(['go ', '1f3ae', '!']);
    expect(emojiParts('plain')).toEqual([{ kind: 'text', text: 'plain' }]);
  });

  it('takes addresses as pictures', () => {
    expect([isImageValue('https://x/y.png'), isImageValue('data:image/png;base64,AA'), isImageValue('🎮')]).toEqual([true, true, false]);
  });

  it('places the panel under the trigger, or above it when there is more room there', () => {
    expect(panelPlace({ top: 100, bottom: 130, left: 50 }, { width: 1280, height: 800 })).toEqual({ top: 134, left: 50 });
    expect(panelPlace({ top: 700, bottom: 730, left: 1200 }, { width: 1280, height: 800 })).toEqual({ top: 261, left: 912 });
  });
});
