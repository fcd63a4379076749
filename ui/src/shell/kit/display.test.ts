import { afterEach, describe, expect, it } from 'vitest';
import { setKitConfig } from './config';
import { contentReport } from '../../staff/testing';
import {
  avatarCandidates,
  countryCode,
  countryNameFr,
  cutDetails,
  dateBlockParts,
  normaliseReport,
  resolveAvatarUrl,
  resolveGroupIconUrl,
  serializeUsernameStyle,
  statusDotSize,
  styledNameLayout,
} from './display';
import { COUNTRY_CODES, FRENCH_NAMES } from './countries';
import { sanitizeForumHtml, sanitizeHtml, sanitizeStyledHtml } from './sanitize';
import { burstParticles, makeStars, STAR_COLOURS } from './effects';
import { moveIndex, textAreaHeight } from './controls';

const MEDIA = { avatarBase: 'https://m.test/av', groupIconBase: 'https://m.test/gi', legacyAvatarBase: 'https://old.test/uploads/avatars' };
afterEach(() => setKitConfig(null));

describe('avatar addresses', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['https://old.test/uploads/avatars/neo.png', 'https://m.test/av/neo.png'],
    ['https://elsewhere.test/pic.jpg', 'https://elsewhere.test/pic.jpg'],
    ['uploads/users/7/neo.webp', 'https://m.test/av/neo.webp'],
    ['neo.png', 'https://m.test/av/neo.png'],
    ['folder/', null],
  ])('resolveAvatarUrl(%j) → %j', (input, expected) => {
    setKitConfig(MEDIA);
    expect(resolveAvatarUrl(input)).toBe(expected);
  });

  it.each([
    ['', null],
    ['🎮', null],
    ['abcd', null],
    ['https://x.test/i.png', 'https://x.test/i.png'],
    ['data:image/gif;base64,R0', 'data:image/gif;base64,R0'],
    ['groups/12/icon.png', 'https://m.test/gi/icon.png'],
  ])('resolveGroupIconUrl(%j) → %j', (input, expected) => {
    setKitConfig(MEDIA);
    expect(resolveGroupIconUrl(input)).toBe(expected);
  });

  it('tries the source, its case-flipped file name, then the six derived addresses', () => {
    setKitConfig(MEDIA);
    expect(avatarCandidates('https://cdn.test/u/neo.png?v=2', ' Neo ')).toEqual([
      'https://cdn.test/u/neo.png?v=2',
      'https://cdn.test/u/Neo.png?v=2',
      ...['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif'].map((e) => `https://m.test/av/Neo_avatar.${e}`),
    ]);
    expect(avatarCandidates('https://cdn.test/u/7.png', '', true)).toEqual(['https://cdn.test/u/7.png']);
    expect(avatarCandidates(null, 'Neo', false)).toEqual([]);
    expect(avatarCandidates('data:image/png;base64,AAAA', 'Neo', false)).toEqual(['data:image/png;base64,AAAA']);
    // A name cannot add path segments or a query to the media host address.
    expect(avatarCandidates(null, '../x?y')[0]).toBe('https://m.test/av/..%2Fx%3Fy_avatar.png');
  });

  it('derives no address when no media host is configured', () => {
    setKitConfig({ avatarBase: '', groupIconBase: '', legacyAvatarBase: '' });
    expect(avatarCandidates(null, 'Neo')).toEqual([]);
    expect(resolveAvatarUrl('neo.png')).toBeNull();
    expect(resolveGroupIconUrl('groups/12/icon.png')).toBeNull();
    expect(resolveAvatarUrl('https://elsewhere.test/pic.jpg')).toBe('https://elsewhere.test/pic.jpg');
  });

  it.each([[20, 8], [36, 10], [64, 18]])('status dot of a %ipx avatar is %ipx', (size, dot) => {
    expect(statusDotSize(size)).toBe(dot);
  });
});

describe('styled user names', () => {
  const kai = JSON.stringify({ v: 1, runs: [{ t: 'K', c: '#f00', b: true }, { t: 'ai', c: '#00ff00', i: true }] });

  it.each([
    ['Kai', 'runs'],
    ['Kaiser', 'whole'],
    ['  Kai  ', 'runs'],
  ] as const)('nickname %j is drawn as %s', (nickname, kind) => {
    const layout = styledNameLayout(nickname, 'user', kai);
    expect(layout.kind).toBe(kind);
    if (layout.kind === 'whole') expect(layout).toMatchObject({ text: 'Kaiser', colour: '#f00', bold: true, italic: true });
  });

  it('falls back to the user name and to plain text without a valid style', () => {
    expect(styledNameLayout('  ', 'neo', null)).toEqual({ kind: 'plain', text: 'neo' });
    expect(styledNameLayout('Neo', 'neo', '{"v":2,"runs":[{"t":"Neo"}]}').kind).toBe('plain');
    expect(styledNameLayout('Neo', 'neo', 'not json').kind).toBe('plain');
  });

  it('merges neighbouring characters with equal styles and returns nothing when unstyled', () => {
    const chars = [
      { ch: 'K', c: '#f00', b: true },
      { ch: 'a', c: '#f00', b: true },
      { ch: 'i', c: '#f00' },
      { ch: '!', c: 'red' },
    ];
    expect(JSON.parse(serializeUsernameStyle(chars))).toEqual({ v: 1, runs: [{ t: 'Ka', c: '#f00', b: true }, { t: 'i', c: '#f00' }, { t: '!' }] });
    expect(serializeUsernameStyle([{ ch: 'a' }, { ch: 'b', c: 'nope' }])).toBe('');
  });
});

describe('countries', () => {
  it('knows about 190 names and about 80 French names', () => {
    expect(COUNTRY_CODES.size).toBeGreaterThanOrEqual(190);
    expect(FRENCH_NAMES.size).toBeGreaterThanOrEqual(80);
  });

  it.each([
    ["Côte d'Ivoire", 'CI'],
    ['côte d’ivoire', 'CI'],
    ['  ETATS UNIS ', 'US'],
    ['Royaume-Uni', 'GB'],
    ['guyane francaise', 'GF'],
    ['Deutschland', 'DE'],
    ['fr', 'FR'],
    ['Atlantide', null],
    ['', null],
  ])('countryCode(%j) → %j', (text, code) => {
    expect(countryCode(text)).toBe(code);
  });

  it.each([
    ['DZ', 'Algérie'],
    ['germany', 'Allemagne'],
    ['usa', 'États-Unis'],
    ['CD', 'RD Congo'],
    ['GF', 'Guyane'],
    ['ZZ', null],
  ])('countryNameFr(%j) → %j', (text, name) => {
    expect(countryNameFr(text)).toBe(name);
  });
});

describe('sanitising profiles', () => {
  const twitch = '<iframe src="https://player.twitch.tv/?channel=abc&parent=qu3nzo.app"></iframe>';
  const ytWithScript = '<iframe src="https://www.youtube.com/embed/abc?autoplay=1" onload="alert(1)"></iframe>';

  it('keeps allowed embeds in the forum profile with their fixed attributes', () => {
    const out = sanitizeForumHtml(ytWithScript);
    expect(out).toContain('src="https://www.youtube.com/embed/abc?autoplay=1"');
    expect(out).toContain('allowfullscreen="true"');
    expect(out).toContain('frameborder="0"');
    expect(out).toContain('loading="lazy"');
    expect(out).not.toContain('onload');
    expect(sanitizeForumHtml(twitch)).toContain('player.twitch.tv');
    expect(sanitizeForumHtml('<iframe src="https://www.youtube.com/embed/abc/../../evil"></iframe>')).not.toContain('iframe');
    expect(sanitizeForumHtml('<p style="text-align: center; position: absolute">x</p>')).toBe('<p style="text-align: center">x</p>');
  });

  it.each([
    ['<span style="color:red;position:fixed">x</span>', '<span style="color: red">x</span>'],
    ['<span style="background-color: #ff000080; color: url(x)">x</span>', '<span style="background-color: #ff000080">x</span>'],
    ['<span style="position: fixed">x</span>', '<span>x</span>'],
  ])('styled profile: %s', (input, expected) => {
    expect(sanitizeStyledHtml(input)).toBe(expected);
  });

  it('keeps the content of removed elements and drops data attributes', () => {
    expect(sanitizeHtml('<form><b data-x="1">gras</b></form>')).toBe('<b>gras</b>');
    expect(sanitizeHtml('<img src="x.png" srcset="evil.png 2x">')).toBe('<img src="x.png">');
  });
});

describe('small display rules', () => {
  it('cuts report details at 1000 characters', () => {
    expect(Array.from(cutDetails('é'.repeat(1200))).length).toBe(1000);
    expect(cutDetails('court')).toBe('court');
  });

  it('normalises a report record', () => {
    expect(normaliseReport(contentReport({ id: '42', contentId: '7', category: 'weird', status: '' }))).toMatchObject({ id: 42, contentId: '7', targetUserId: null, category: 'policy_other', status: 'open' });
    expect(normaliseReport(contentReport({ id: '123456789012345678901', status: 'resolved', category: 'spam' }))).toMatchObject({ id: '123456789012345678901', status: 'resolved', category: 'spam' });
  });

  it.each([
    [new Date(2026, 1, 3), { day: 3, month: 'FÉV', monthIndex: 1 }],
    [new Date(2026, 7, 15), { day: 15, month: 'AOÛT', monthIndex: 7 }],
    ['not a date', null],
  ] as const)('date block of %s', (date, parts) => {
    expect(dateBlockParts(date)).toEqual(parts);
  });

  it.each([
    [0, { height: 84, scroll: false }],
    [120, { height: 120, scroll: false }],
    [400, { height: 184, scroll: true }],
  ])('text area for %ipx of content', (content, expected) => {
    expect(textAreaHeight(content)).toEqual(expected);
  });

  it.each([
    ['ArrowDown', 0, 3],
    ['ArrowDown', 3, 0],
    ['ArrowUp', 0, 3],
    ['ArrowUp', 3, 0],
    ['Home', 3, 0],
    ['End', 0, 3],
    ['a', 0, null],
  ])('%s from %i over [on, off, off, on] → %s', (key, from, to) => {
    expect(moveIndex([true, false, false, true], from, key)).toBe(to);
  });
});

describe('effects', () => {
  const fixed = () => 0.5;
  it('sends 12 particles, 16 for confetti, spread around the circle and lifted', () => {
    const hearts = burstParticles({ kind: 'hearts' }, fixed);
    expect(hearts).toHaveLength(12);
    expect(burstParticles({ kind: 'confetti' }, fixed)).toHaveLength(16);
    expect(hearts[0].dx).toBeCloseTo(65);
    expect(hearts[0].dy).toBeCloseTo(-24);
    expect(burstParticles({ emoji: '🔥' }, Math.random).every((p) => p.emoji === '🔥')).toBe(true);
    for (const p of burstParticles({}, Math.random)) {
      expect(Math.hypot(p.dx, p.dy + 24)).toBeGreaterThanOrEqual(42);
      expect(Math.hypot(p.dx, p.dy + 24)).toBeLessThanOrEqual(88);
    }
  });

  it('places density × area ÷ 100 000 stars with halos only on big coloured ones', () => {
    const stars = makeStars(1000, 500, 6);
    expect(stars).toHaveLength(30);
    expect(stars.every((s) => s.r >= 0.4 && s.r <= 2)).toBe(true);
    expect(stars.every((s) => s.halo === (s.colour !== STAR_COLOURS.white && s.r > 1))).toBe(true);
  });
});
