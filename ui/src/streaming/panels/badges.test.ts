import { beforeEach, describe, expect, it } from 'vitest';
import { badgeFor, isBadgeImage, parseMonths, SUB_BADGES_KEY, useSubBadgesStore } from './badges';

const a = () => useSubBadgesStore.getState().actions;

beforeEach(() => {
  localStorage.clear();
  a().restoreDefaults();
});

describe('badgeFor', () => {
  it.each([
    [0, null],
    [1, '🌱'],
    [2, '🌱'],
    [3, '⭐'],
    [11, '🔥'],
    [12, '💎'],
    [40, '💎'],
    [null, null],
    [Number.NaN, null],
  ])('%s months → %s', (months, emoji) => {
    expect(badgeFor(months)?.emoji ?? null).toBe(emoji);
  });
});

describe('rules', () => {
  it('adds a rule kept in months order, with the default emoji and label, and stores it', () => {
    const id = a().addRule(2);
    const rules = useSubBadgesStore.getState().rules;
    expect(rules.map((r) => r.minMonths)).toEqual([1, 2, 3, 6, 12]);
    expect(rules[1]).toMatchObject({ id, emoji: '⭐', label: '2 mois' });
    expect(id).toMatch(/^badge_[0-9a-z]+_[0-9a-z]{5}$/);
    expect(badgeFor(2)?.id).toBe(id);
    expect(JSON.parse(localStorage.getItem(SUB_BADGES_KEY)!).state.rules).toHaveLength(5);
  });

  it('refuses a negative or fractional month count', () => {
    expect(a().addRule(-1)).toBeNull();
    expect(a().addRule(1.5)).toBeNull();
    expect(useSubBadgesStore.getState().rules).toHaveLength(4);
  });

  it('removes a rule and restores the defaults', () => {
    a().removeRule('badge_default_1');
    expect(badgeFor(1)).toBeNull();
    a().restoreDefaults();
    expect(badgeFor(1)?.id).toBe('badge_default_1');
  });

  it('reads typed month counts and tells image badges apart', () => {
    expect([' 4 ', '0', '-1', '2.5', 'x', ''].map(parseMonths)).toEqual([4, 0, null, null, null, null]);
    expect(['🌱', 'https://x/b.png', 'data:image/png;base64,AA', '/b.png'].map(isBadgeImage)).toEqual([false, true, true, true]);
  });
});
