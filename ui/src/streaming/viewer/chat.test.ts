import { describe, expect, it } from 'vitest';
import { DELETED_TEXT, lineFromEvent, lineFromRow, markDeleted, mergeHistory, mergeLines, parseModCommand, readChatMode, slowModeWait, type ChatLine } from './chat';

const me = { userId: 7, names: ['bob', 'Bob B'] };
const line = (id: string, extra: Partial<ChatLine> = {}): ChatLine => ({
  id, username: 'x', usernameStyle: null, message: id, timestamp: 0, isOwn: false, avatarUrl: null, subMonths: null, deleted: false, userId: null, ...extra,
});

describe('chat lines', () => {
  it('ignores an event of another stream and names an event without id', () => {
    expect(lineFromEvent({ streamId: 'other', id: '1', message: 'hi' }, 'mine', me)).toBeNull();
    const l = lineFromEvent({ streamId: 'mine', message: 'hi', username: '', userId: 7 }, 'mine', me, 1000)!;
    expect(l.id).toMatch(/^srv-1000-/);
    expect(l.username).toBe('Anonyme');
    expect(l.isOwn).toBe(true);
  });

  it('shows a duplicate id once and keeps the newest 200 of 201', () => {
    const merged = mergeLines([line('1'), line('2')], [line('2'), line('3')]);
    expect(merged.map((l) => l.id)).toEqual(['1', '2', '3']);
    const many = Array.from({ length: 201 }, (_, i) => line(String(i)));
    const kept = mergeLines([], many);
    expect(kept).toHaveLength(200);
    expect(kept[0]!.id).toBe('1');
    expect(kept.at(-1)!.id).toBe('200');
  });

  it('puts the history before the lines heard while it loaded, without twins', () => {
    const history = [lineFromRow({ id: '41', stream_id: 's', user_id: '7', pseudo: 'bob', avatar_url: null, username_style: null, content: 'a', created_at: '2026-12-19 10:00:00' }, me)];
    expect(history[0]!.isOwn).toBe(true);
    expect(history[0]!.userId).toBe(7);
    expect(mergeHistory(history, [line('41'), line('42')]).map((l) => l.id)).toEqual(['41', '42']);
  });

  it('marks a deleted line', () => {
    const [l] = markDeleted([line('5')], '5');
    expect(l).toMatchObject({ deleted: true, message: DELETED_TEXT });
  });

  it('reads chat modes, keeping what a payload leaves out', () => {
    const current = { slowModeSec: 5, restriction: 'all' as const };
    expect(readChatMode({ slowModeSec: -3 }, current)).toEqual({ slowModeSec: 0, restriction: 'all' });
    expect(readChatMode({ restriction: 'followers' }, current)).toEqual({ slowModeSec: 5, restriction: 'followers' });
    expect(readChatMode({ restriction: 'vip', slowModeSec: 'x' }, current)).toEqual(current);
  });
});

describe('slow mode', () => {
  it.each([
    ['no message yet', null, 3, 5000, false, 0],
    ['1 s after the last', 10000, 3, 11000, false, 2],
    ['2.9 s after the last', 10000, 3, 12900, false, 1],
    ['3 s after the last', 10000, 3, 13000, false, 0],
    ['the streamer', 10000, 3, 10500, true, 0],
    ['slow mode off', 10000, 0, 10500, false, 0],
  ])('%s', (_, last, slow, now, streamer, wait) => {
    expect(slowModeWait(last as number | null, slow as number, now as number, streamer as boolean)).toBe(wait);
  });
});

describe('moderator commands', () => {
  const find = (name: string) => ({ carol: 12, dave: 13 })[name.toLowerCase()] ?? null;
  it.each([
    ['/ban Carol spam links', { kind: 'ban', userId: 12, name: 'Carol', reason: 'spam links' }],
    ['/ban @dave', { kind: 'ban', userId: 13, name: 'dave', reason: '' }],
    ['/unban carol', { kind: 'unban', userId: 12, name: 'carol' }],
    ['/kick dave', { kind: 'kick', userId: 13, name: 'dave' }],
    ['/ban', { kind: 'no-name', cmd: 'ban' }],
    ['/ban nobody', { kind: 'no-user', name: 'nobody' }],
    ['/slow 10', { kind: 'mode', mode: { slowModeSec: 10 } }],
    ['/slow abc', { kind: 'mode', mode: { slowModeSec: 0 } }],
    ['/slowoff', { kind: 'mode', mode: { slowModeSec: 0 } }],
    ['/followers', { kind: 'mode', mode: { restriction: 'followers' } }],
    ['/subs', { kind: 'mode', mode: { restriction: 'subscribers' } }],
    ['/subscribers', { kind: 'mode', mode: { restriction: 'subscribers' } }],
    ['/all', { kind: 'mode', mode: { restriction: 'all' } }],
    ['/everyone', { kind: 'mode', mode: { restriction: 'all' } }],
    ['/clear', { kind: 'clear' }],
    ['/HELP', { kind: 'help' }],
    ['/dance now', { kind: 'unknown', cmd: 'dance' }],
  ])('%s', (input, action) => {
    expect(parseModCommand(input, find)).toEqual(action);
  });

  it('leaves a plain message alone', () => {
    expect(parseModCommand('hello /ban', find)).toBeNull();
  });
});
