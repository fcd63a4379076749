// Times written in the interface language, and the values put into Arabic
// texts kept in their own direction.
import { render } from '@testing-library/react';
import { Trans } from 'react-i18next';
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function boot(language: string) {
  localStorage.setItem('quenzo-lang', language);
  const i18n = await import('.');
  i18n.initI18n();
  return { i18n: i18n.i18next, time: await import('./time'), bidi: await import('./bidi') };
}

const NOW = Date.parse('2026-03-05T18:00:00Z');
const ago = (minutes: number) => NOW - minutes * 60_000;

describe('relative times', () => {
  it.each([
    ['fr', ['à l’instant', 'il y a 38\u00a0min', 'il y a 2\u00a0h', 'il y a 3\u00a0j']],
    ['en', ['just now', '38 min ago', '2 hr ago', '3 days ago']],
    ['ja', ['たった今', '38分前', '2時間前', '3日前']],
    ['zh', ['刚刚', '38分钟前', '2小时前', '3天前']],
    ['ko', ['방금', '38분 전', '2시간 전', '3일 전']],
    ['de', ['gerade eben', 'vor 38 Min.', 'vor 2 Std.', 'vor 3 Tagen']],
  ])('%s', async (language, want) => {
    const { time, bidi } = await boot(language);
    const got = [ago(0), ago(38), ago(125), ago(3 * 1440 + 5)].map((at) => bidi.withoutIsolates(time.timeAgo(at, { now: NOW })));
    expect(got).toEqual(want);
  });

  it('counts hours only when asked, shows the day after the given number of days, and ignores what is not a time', async () => {
    const { time } = await boot('fr');
    expect(time.timeAgo(ago(72 * 60), { now: NOW, upTo: 'hour' })).toBe('il y a 72\u00a0h');
    expect(time.timeAgo(ago(10 * 1440), { now: NOW })).toBe('23 févr.');
    expect(time.timeAgo(ago(10 * 1440), { now: NOW, dateAfterDays: Infinity })).toBe('il y a 10\u00a0j');
    expect(time.timeAgo('2026-03-05 17:15:00', { now: Date.parse('2026-03-05T17:45:00') })).toBe('il y a 30\u00a0min');
    expect(['', 'pas une date', null, undefined, Number.NaN].map((v) => time.timeAgo(v as never, { now: NOW }))).toEqual(['', '', '', '', '']);
  });

  it('writes days and hours in the interface language', async () => {
    const at = Date.parse('2026-01-01T12:00:00Z');
    const { time, i18n } = await boot('ja');
    expect(time.formatDate(at, { day: 'numeric', month: 'short', timeZone: 'UTC' })).toBe('1月1日');
    await i18n.changeLanguage('fr');
    expect(time.formatDate(at, { day: 'numeric', month: 'short', timeZone: 'UTC' })).toBe('1 janv.');
    await i18n.changeLanguage('en');
    expect(time.formatDate(at, { day: 'numeric', month: 'short', year: 'numeric', timeZone: 'UTC' })).toBe('1 Jan 2026');
    expect(time.formatDate('not a date')).toBe('');
  });

  it.each([
    ['fr', '7 mars 2025, 18:05'],
    ['en', '7 Mar 2025, 18:05'],
    ['ja', '2025年3月7日 18:05'],
  ])('dates a post or a comment the database wrote as "07 Mar 2025, 18:05" in %s', async (language, want) => {
    const { time } = await boot(language);
    expect(time.millisOf('07 Mar 2025, 18:05')).toBe(new Date(2025, 2, 7, 18, 5).getTime());
    expect(time.formatPostedAt('07 Mar 2025, 18:05').replace(/\s/g, ' ')).toBe(want);
    // Anything else is shown as it came.
    expect(time.formatPostedAt('07 Foo 2025, 18:05')).toBe('07 Foo 2025, 18:05');
  });
});

describe('values inside Arabic texts', () => {
  it('isolates every text value in Arabic and leaves numbers and other languages as they are', async () => {
    const { i18n } = await boot('ar');
    i18n.addResource('ar', 'translation', 'bidiProbe.join', 'انضم إلى {{name}}.');
    i18n.addResource('fr', 'translation', 'bidiProbe.join', 'Rejoins {{name}}.');
    expect(i18n.t('bidiProbe.join', { name: '#cs2' })).toBe('انضم إلى \u2068#cs2\u2069.');
    expect(i18n.t('bidiProbe.join', { name: 7 })).toBe('انضم إلى 7.');
    await i18n.changeLanguage('fr');
    expect(i18n.t('bidiProbe.join', { name: '#cs2' })).toBe('Rejoins #cs2.');
  });

  it('isolates values in rich texts too', async () => {
    const { i18n } = await boot('ar');
    i18n.addResource('ar', 'translation', 'bidiProbe.rich', '<b>{{name}}</b> هنا.');
    const { container } = render(<Trans i18nKey="bidiProbe.rich" values={{ name: 'kai!' }} components={{ b: <b /> }} />);
    expect(container.querySelector('b')?.textContent).toBe('\u2068kai!\u2069');
  });

  it('keeps the values a rich text puts in its tags, in every language', async () => {
    const { i18n } = await boot('en');
    const shown = () => render(<Trans i18nKey="partyRemote.health.injected" values={{ n: 4 }} components={{ n: <b data-testid="n" /> }} />);
    const en = shown();
    expect(en.container.textContent).toBe('Injected: 4');
    expect(en.getByTestId('n').textContent).toBe('4');
    en.unmount();
    await i18n.changeLanguage('ar');
    const ar = render(<Trans i18nKey="partyChat.composer.replyingTo" values={{ name: 'kai' }} components={{ name: <bdi data-testid="name" /> }} />);
    expect(ar.getByTestId('name').textContent).toBe('\u2068kai\u2069');
    expect(ar.container.textContent).toBe('رد على \u2068kai\u2069');
  });
});
