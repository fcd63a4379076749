import { describe, expect, it } from 'vitest';
import { camelize } from '../api';
import { inLanguage } from '../../shell/i18n/testing';
import { addVariant, canSaveVariants, eurosToCents, formatBps, formatEuros, initialVariants, nextPayoutWindow, variantsTotal, type VariantDraft } from './money';
import { payoutBlock } from './StreamerSections';
import type { RevenueSummary } from '../api';

describe('euros to cents', () => {
  it.each([
    ['12.345', 1235],
    ['12,345', 1235],
    [12.345, 1235],
    ['1000', 100000],
    ['0.1', 10],
    ['1.005', 101],
    ['', 0],
    ['   ', 0],
    ['abc', 0],
    ['-2.5', -250],
  ])('%s → %i', (value, cents) => expect(eurosToCents(value)).toBe(cents));
});

describe('basis points', () => {
  it.each([
    [7500, '75.00 %'],
    [10000, '100.00 %'],
    [1, '0.01 %'],
    [0, '0.00 %'],
    [3333, '33.33 %'],
  ])('%i shows as %s', (bps, text) => expect(formatBps(bps)).toBe(text));
});

describe('A/B editor', () => {
  const v = (...weights: number[]): VariantDraft[] => weights.map((w, i) => ({ label: String.fromCharCode(65 + i), creativeId: 1, weightBps: w }));

  it('starts with A and B at half each, A alone at 100 %, or nothing', () => {
    expect(initialVariants([4, 7, 9])).toEqual([{ label: 'A', creativeId: 4, weightBps: 5000 }, { label: 'B', creativeId: 7, weightBps: 5000 }]);
    expect(initialVariants([4])).toEqual([{ label: 'A', creativeId: 4, weightBps: 10000 }]);
    expect(initialVariants([])).toEqual([]);
  });

  it.each([
    [[3333, 3333, 3333], false],
    [[3334, 3333, 3333], true],
    [[5000, 4999], false],
    [[10000], true],
    [[5000, 5001], false],
    [[], false],
  ])('weights %j save: %s', (weights, ok) => expect(canSaveVariants(v(...weights))).toBe(ok));

  it('adds the next letter on the first creative at 0, and no ninth variant', () => {
    let list = initialVariants([4, 7]);
    for (let i = 0; i < 10; i++) list = addVariant(list, [4, 7]);
    expect(list).toHaveLength(8);
    expect(list.map((x) => x.label).join('')).toBe('ABCDEFGH');
    expect(list[7]).toEqual({ label: 'H', creativeId: 4, weightBps: 0 });
    expect(variantsTotal(list)).toBe(10000);
    expect(canSaveVariants([...list, { label: 'I', creativeId: 4, weightBps: 0 }])).toBe(false);
  });
});

describe('next payout window', () => {
  it.each([
    ['2027-03-01', '2027-03-05'],
    ['2027-03-05', '2027-03-05'],
    ['2027-03-06', '2027-04-05'],
    ['2027-12-31', '2028-01-05'],
  ])('on %s the next window is %s', (today, next) => {
    const [y, m, d] = today.split('-').map(Number);
    const w = nextPayoutWindow(new Date(y, m - 1, d), 5);
    expect(`${w.getFullYear()}-${String(w.getMonth() + 1).padStart(2, '0')}-${String(w.getDate()).padStart(2, '0')}`).toBe(next);
  });

  const summary = (over: Partial<RevenueSummary>): RevenueSummary => ({
    revshareBps: 7500, tier: 'contributor', dayCents: 0, weekCents: 0, monthCents: 0, totalCents: 0, donationCents: 0, subscriptionCents: 0, balanceCents: 900,
    balanceGems: 900, payoutThresholdCents: 500, payoutDayOfMonth: 5, payoutOpenToday: true, topCampaigns30d: [], formatBreakdown30d: [], ...over,
  });

  it('names why the payout button is off, day first', () => {
    const on4th = new Date(2027, 2, 4);
    expect(payoutBlock(summary({ payoutOpenToday: false }), 'verified', on4th)).toMatchObject({ values: { day: '5', next: '5 mars 2027' } });
    expect(payoutBlock(summary({ payoutOpenToday: false }), 'verified', new Date(2027, 2, 6))?.values.next).toBe('5 avril 2027');
    expect(payoutBlock(summary({ balanceCents: 499 }), 'verified', on4th)?.text).toBe('Seuil minimum {{amount}} non atteint.');
    expect(payoutBlock(summary({}), 'pending', on4th)?.text).toBe('Configure ton compte de versement Stripe ci-dessus pour être payé.');
    expect(payoutBlock(summary({}), 'verified', on4th)).toBeNull();
  });
});

describe('answers', () => {
  it('rename every snake_case field, nested lists included', () => {
    expect(camelize({ top_streamers: [{ streamer_id: 3, revenue_gross_cents: 5 }], ctr_30d_bps: 12, donation_quenzo_cents: 1, spend_30d_cents: 2 })).toEqual({
      topStreamers: [{ streamerId: 3, revenueGrossCents: 5 }], ctr30dBps: 12, donationQuenzoCents: 1, spend30dCents: 2,
    });
    expect(camelize(null)).toBeNull();
    expect(camelize(7)).toBe(7);
  });
});

describe('amounts in the interface language', () => {
  it.each([
    ['fr', '1 234,50 €'],
    ['en', '€1,234.50'],
    ['de', '1.234,50 €'],
    ['ja', '€1,234.50'],
  ])('writes 1 234,50 € of cents in %s', (language, want) => inLanguage(language, () => expect(formatEuros(123450).replace(/\s/g, ' ')).toBe(want)));
});
