import { describe, expect, it } from 'vitest';
import type { PartyChannel as PartyChannelRecord, PartyMessage as PartyMessageRecord } from '../../generated/parties.records';
import {
  applyLayout, buildLayout, channelSurface, channelsFromRows, checkOutgoing, firstChannel, messagesFromRows, moveAcross, moveWithin, orderItems, plainToHtml,
  type PartyChannel,
} from './logic';

const ch = (id: number, kind: string, position: number, categoryId: number | null = null): PartyChannel => ({ id, name: `c${id}`, kind, emoji: null, color: null, categoryId, position, isDefault: false });

describe('channel records', () => {
  it('reads the channel records, a channel without a kind as a text one and an empty emoji as none', () => {
    const row = (o: Partial<PartyChannelRecord>): PartyChannelRecord => ({
      id: 1, party_id: 1, name: '', position: 0, is_default: false, created_at: '2026-01-01T00:00:00Z', kind: 'text', category_id: null, emoji: null, color: null, ...o,
    });
    const list = channelsFromRows([row({ id: 3, name: 'général', kind: 'hybrid', is_default: true }), row({ id: 4, name: 'x', kind: '', emoji: '', category_id: 9, position: 2 })]);
    expect(list).toEqual([
      { id: 3, name: 'général', kind: 'hybrid', emoji: null, color: null, categoryId: null, position: 0, isDefault: true },
      { id: 4, name: 'x', kind: 'text', emoji: null, color: null, categoryId: 9, position: 2, isDefault: false },
    ]);
  });
  it.each([
    [[ch(1, 'system', 0), ch(2, 'text', 1), ch(3, 'hybrid', 2)], 3],
    [[ch(1, 'system', 0), ch(2, 'voice', 1), ch(3, 'text', 2)], 3],
    [[ch(1, 'system', 0), ch(2, 'voice', 1)], 2],
    [[ch(1, 'system', 0)], null],
  ])('opens first the hybrid, else the text, else a non-system channel (%#)', (list, id) => {
    expect(firstChannel(list)?.id ?? null).toBe(id);
  });
  it.each([
    ['hybrid', { mode: 'tabs', first: 'text' }], ['text', { mode: 'tabs', first: 'text' }], ['voice', { mode: 'tabs', first: 'voice' }],
    ['stream', { mode: 'tabs', first: 'stream' }], ['dedicated', { mode: 'dedicated' }], ['system', { mode: 'system' }],
  ])('a %s channel opens as %o', (kind, surface) => {
    expect(channelSurface(kind)).toEqual(surface);
  });
});

describe('containers and drag and drop', () => {
  const channels = [ch(1, 'hybrid', 0), ch(2, 'text', 1), ch(3, 'text', 0, 9), ch(4, 'text', 5, 77)];
  const layout = buildLayout(channels, [{ id: 9, name: 'Jeux' }, { id: 10, name: 'Vide' }]);
  it('files channels by category and position; an unknown category goes to none', () => {
    expect(layout).toEqual({ none: [1, 2, 4], 'cat:9': [3], 'cat:10': [] });
  });
  it('dragging into an empty category puts the channel at 0 there and renumbers the source', () => {
    const next = moveAcross(layout, 1, { container: 'cat:10' });
    expect(next).toEqual({ none: [2, 4], 'cat:9': [3], 'cat:10': [1] });
    expect(orderItems(next)).toEqual([
      { channel_id: 2, category_id: null, position: 0 }, { channel_id: 4, category_id: null, position: 1 },
      { channel_id: 3, category_id: 9, position: 0 }, { channel_id: 1, category_id: 10, position: 0 },
    ]);
  });
  it('over a channel of another container the channel takes its index', () => {
    expect(moveAcross(layout, 4, { channelId: 3 })).toEqual({ none: [1, 2], 'cat:9': [4, 3], 'cat:10': [] });
  });
  it('inside its container it takes the hovered index, or the end on the container', () => {
    expect(moveWithin(layout, 4, { channelId: 1 })).toEqual({ ...layout, none: [4, 1, 2] });
    expect(moveWithin(layout, 1, { channelId: 4 })).toEqual({ ...layout, none: [2, 4, 1] });
    expect(moveWithin(layout, 1, { container: 'none' })).toEqual({ ...layout, none: [2, 4, 1] });
  });
  it('applies a layout to the channels', () => {
    const moved = applyLayout(channels, moveAcross(layout, 2, { container: 'cat:9' }));
    expect(moved.find((c) => c.id === 2)).toMatchObject({ categoryId: 9, position: 1 });
    expect(moved.find((c) => c.id === 4)).toMatchObject({ categoryId: null, position: 1 });
  });
});

describe('messages', () => {
  it('are shown oldest first', () => {
    const rows = [3, 1, 2].map((id): PartyMessageRecord => ({
      id, channel_id: 5, party_id: 1, user_id: 7, author_pseudo: 'u7', author_nickname: null, author_username_style: null, author_avatar: null, content: `m${id}`,
      created_at: '2025-01-31T18:04:05Z', edited_at: null, deleted_at: null, reply_to_id: null, reply_to_pseudo: null, reply_to_content: null,
    }));
    expect(messagesFromRows(rows).map((m) => m.id)).toEqual([1, 2, 3]);
  });
  it.each([
    ['  ', '  ', 'empty'],
    ['<img class="qzn-chat-img" src="https://e.org/a.png">', '', 'ok'],
    ['a'.repeat(4000), 'a'.repeat(4000), 'ok'],
    ['a'.repeat(4001), 'a'.repeat(4001), 'tooLong'],
    ['é'.repeat(4000), 'é'.repeat(4000), 'ok'],
  ])('outgoing %#', (html, plain, kind) => {
    const verdict = checkOutgoing(html, plain);
    expect(verdict.kind).toBe(kind);
    if (verdict.kind === 'tooLong') expect(verdict.message).toBe('Message trop long (max 4000 caractères)');
  });
  it('an edited plain text is escaped', () => {
    expect(plainToHtml('a < b & <b>c</b>\nd')).toBe('a &lt; b &amp; &lt;b&gt;c&lt;/b&gt;<br>d');
  });
});
