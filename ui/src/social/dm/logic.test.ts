import { describe, expect, it } from 'vitest';
import { BUILTIN_EMOTICONS } from '../stores/emoticons';
import {
  PeakSampler,
  applyColour,
  barHeights,
  clipTime,
  conversationFromRow,
  emoticonInsertion,
  firstUrl,
  insertCapped,
  listItems,
  mergeLoaded,
  messageFromRow,
  parseRichText,
  rainDrops,
  toggleMarker,
  unreadOf,
  visibleMessages,
  WINKS,
  type DmMessage,
} from './logic';

const MEDIA = 'https://media.example/dm';
const msg = (id: string, authorId: string, createdAt: number, content = 'x'): DmMessage => ({ id, authorId, content, createdAt });

describe('rich text', () => {
  const simple = (source: string) => parseRichText(source, BUILTIN_EMOTICONS, MEDIA).map((p) => {
    const style = Object.entries(p.style).filter(([, v]) => v).map(([k, v]) => (v === true ? k : `${k}=${v}`)).sort().join(',');
    const body = p.kind === 'text' ? p.text : p.kind === 'emoticon' ? p.emoticon.value : p.kind === 'image' ? `img:${p.url}` : `link:${p.url}|${p.text}`;
    return style ? `${body}[${style}]` : body;
  });

  it.each([
    ['plain text', 'salut', ['salut']],
    ['bold around italic', '**_gg_**', ['gg[bold,italic]']],
    ['strike and underline', 'a ~~b~~ __c__', ['a ', 'b[strike]', ' ', 'c[underline]']],
    ['italic stops at a line break', '_a\nb_', ['_a\nb_']],
    ['colour with three digits', '{#f36|rouge}', ['rouge[color=#f36]']],
    ['colour with two digits stays plain', '{#f3|rouge}', ['{#f3|rouge}']],
    ['bold inside a colour', '{#57b6ff|**bleu**}', ['bleu[bold,color=#57b6ff]']],
    ['known emoticon, any case', 'gg :FIRE: :nope:', ['gg ', '🔥', ' :nope:']],
    ['picture of the media host inline', `![image](${MEDIA}/u/a.png)`, [`img:${MEDIA}/u/a.png`]],
    ['picture elsewhere is a link', '![chat](https://elsewhere.example/a.png)', ['link:https://elsewhere.example/a.png|chat']],
    ['picture climbing out of the folder is a link', `![x](${MEDIA}/../a.png)`, [`link:${MEDIA}/../a.png|x`]],
    ['nothing parsed gives one plain piece', '', ['']],
  ])('%s', (_name, source, expected) => {
    expect(simple(source)).toEqual(expected);
  });
});

describe('composer formatting', () => {
  it.each([
    ['wraps a selection', 'un mot', 3, 6, '**', 'un **mot**', 5, 8],
    ['removes surrounding markers', 'un **mot**', 5, 8, '**', 'un mot', 3, 6],
    ['removes markers inside the selection', 'un **mot**', 3, 10, '**', 'un mot', 3, 6],
    ['inserts the placeholder selected', 'ab', 2, 2, '_', 'ab_texte_', 3, 8],
  ])('%s', (_name, value, start, end, marker, text, s, e) => {
    expect(toggleMarker(value, start, end, marker)).toEqual({ text, start: s, end: e });
  });

  it('adds, replaces and removes a colour', () => {
    expect(applyColour('rouge', 0, 5, '#ff3366').text).toBe('{#ff3366|rouge}');
    expect(applyColour('{#ff3366|rouge}', 0, 15, '#ff3366').text).toBe('rouge');
    expect(applyColour('{#ff3366|rouge}', 0, 15, '#57b6ff').text).toBe('{#57b6ff|rouge}');
    expect(applyColour('{#ff3366|rouge}', 9, 14, '#ff3366').text).toBe('rouge');
    expect(applyColour('', 0, 0, '#ffffff')).toEqual({ text: '{#ffffff|texte}', start: 9, end: 14 });
  });

  it('cuts insertions at 2000 characters and spaces emoticons', () => {
    expect(insertCapped('a'.repeat(1998), 1998, '🔥🔥🔥').text).toBe(`${'a'.repeat(1998)}🔥🔥`);
    expect(emoticonInsertion('salut', ':gg:')).toBe(' :gg: ');
    expect(emoticonInsertion('salut ', ':gg:')).toBe(':gg: ');
  });
});

describe('message list', () => {
  const day = new Date(2026, 5, 10, 12, 0).getTime();

  it('splits clusters after five minutes and at midnight', () => {
    const items = listItems(
      [msg('1', '7', day), msg('2', '7', day + 300_000), msg('3', '7', day + 660_000), msg('4', 'me', day + 661_000), msg('5', 'me', new Date(2026, 5, 11, 0, 1).getTime())],
      new Date(2026, 5, 11, 9).getTime(),
    );
    expect(items.map((i) => (i.kind === 'day' ? i.label : i.messages.map((m) => m.id).join('+')))).toEqual(['Hier', '1+2', '3', '4', "Aujourd'hui", '5']);
  });

  it.each([
    ['en', 'Today', 'Yesterday'],
    ['ar', 'اليوم', 'أمس'],
    ['ja', '今日', '昨日'],
  ])('names today and yesterday in %s', async (language, today, yesterday) => {
    const { i18next, initI18n } = await import('../../shell/i18n');
    initI18n();
    await i18next.changeLanguage(language);
    try {
      const items = listItems([msg('1', '7', day - 86_400_000), msg('2', '7', day)], day + 3600_000);
      expect(items.filter((i) => i.kind === 'day').map((i) => (i as { label: string }).label)).toEqual([yesterday, today]);
    } finally {
      await i18next.changeLanguage('fr');
    }
  });

  it('names older days by date, with the year when it is not this one', () => {
    const label = (t: number) => (listItems([msg('1', '7', t)], new Date(2026, 5, 20).getTime())[0] as { label: string }).label;
    expect(label(new Date(2026, 0, 3, 10).getTime())).toBe('3 janvier');
    expect(label(new Date(2025, 11, 31, 10).getTime())).toBe('31 décembre 2025');
  });

  it('hides empty messages of the system author only', () => {
    expect(visibleMessages([msg('1', 'system', day, ''), msg('2', 'system', day, 'info'), msg('3', '7', day, '')]).map((m) => m.id)).toEqual(['2', '3']);
  });

  it('counts unread as the larger of the server count and newer loaded messages', () => {
    const conversation = { peer_user_id: 7, peer_pseudo: 'kai', peer_nickname: null, peer_username_style: null, peer_avatar: null, last_message: 'yo', last_author: 7, last_at: '2026-06-10T12:00:00Z', unread_count: 1 };
    const c = conversationFromRow(conversation);
    expect(c).toMatchObject({ friendId: '7', lastReadAt: 0, unreadCount: 1, lastAuthorId: '7' });
    expect(unreadOf(c, [msg('a', '7', 5), msg('b', '7', 6), msg('c', 'me', 7)])).toBe(2);
    const read = conversationFromRow({ ...conversation, unread_count: 0 });
    expect(read.lastReadAt).toBe(Date.parse('2026-06-10T12:00:00Z'));
  });

  it('keeps local attachments in time order when the server list comes back', () => {
    const row = (id: number, sender: number, content: string, at: string) => ({ id, sender_id: sender, recipient_id: sender === 3 ? 7 : 3, content, created_at: at, read_at: null });
    const server = [messageFromRow(row(4, 3, 'a', '2026-06-10T12:00:00Z'), '3'), messageFromRow(row(5, 7, 'b', '2026-06-10T12:02:00Z'), '3')];
    expect(server.map((m) => [m.id, m.authorId])).toEqual([['dm-4', 'me'], ['dm-5', '7']]);
    const card = { ...msg('dm-abcdefgh', 'me', Date.parse('2026-06-10T12:01:00Z'), ''), attachment: { kind: 'video' as const, url: 'u' } };
    expect(mergeLoaded(server, [server[0], card]).map((m) => m.id)).toEqual(['dm-4', 'dm-abcdefgh', 'dm-5']);
  });

  it('finds the first web address without trailing punctuation', () => {
    expect(firstUrl('vu sur https://site.example/a?b=1). Et http://x.example')).toBe('https://site.example/a?b=1');
    expect(firstUrl('ftp://a.example rien')).toBeNull();
  });
});

describe('voice clip and winks', () => {
  it('averages peaks over 48 slots of 625 ms, scaled by 2.2 and capped', () => {
    const s = new PeakSampler();
    s.add(0, 0.1);
    s.add(600, 0.3);
    s.add(700, 0.9);
    s.add(31_000, 1);
    const peaks = s.peaks();
    expect(peaks).toHaveLength(48);
    expect(peaks[0]).toBeCloseTo(0.44);
    expect(peaks[1]).toBe(1);
    expect(peaks.slice(2).every((p) => p === 0)).toBe(true);
  });

  it('draws flat bars without a waveform and formats times', () => {
    expect(barHeights(null).every((h) => h === 3)).toBe(true);
    expect(barHeights([0, 1])[0]).toBe(2);
    expect(clipTime(65_400)).toBe('1:05');
  });

  it('rains between 6 and 20 drops within 40 % of the duration', () => {
    const lvl = WINKS.find((w) => w.id === 'wink-lvlup')!;
    const drops = rainDrops(lvl, () => 0.99);
    expect(drops).toHaveLength(14);
    expect(Math.max(...drops.map((d) => d.delayMs))).toBeLessThanOrEqual(800);
    expect(rainDrops({ ...lvl, drops: 40 })).toHaveLength(20);
  });
});
