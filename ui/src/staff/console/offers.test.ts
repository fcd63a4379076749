import { describe, expect, it } from 'vitest';
import { emptyOfferForm, euroCents, offerFormError, offerInput, type OfferForm } from './offers';

const valid = (): OfferForm => ({
  ...emptyOfferForm(), title: ' Promo ', advertiser_name: ' Acme ', category: 'saas', rate_view: '0,015', rate_pass: '1.2',
  share_pct: '30.4', daily_cap: '-3', starts_at: '2026-03-01T10:00', ends_at: '2026-03-31T10:00', creative_url: '  ', landing_url: ' https://acme.test ',
});

describe('offer form checks', () => {
  // Each row breaks one more rule than the valid form; the first broken rule
  // in the form's order is the one reported.
  it.each<[string, Partial<OfferForm>, string | null]>([
    ['valid', {}, null],
    ['everything empty', { title: '', advertiser_name: '', category: '', rate_view: '', rate_pass: '', starts_at: '', ends_at: '' }, 'titleRequired'],
    ['blank title', { title: '   ', advertiser_name: '' }, 'titleRequired'],
    ['no advertiser', { advertiser_name: ' ', category: '' }, 'advertiserRequired'],
    ['no category', { category: '', rate_view: '-1' }, 'categoryRequired'],
    ['negative rate', { rate_pass: '-0,5', share_pct: '150' }, 'negativeRate'],
    ['no positive rate', { rate_view: '0', rate_pass: 'abc' }, 'positiveRate'],
    ['share above 100', { share_pct: '100,5' }, 'shareRange'],
    ['share empty', { share_pct: '' }, 'shareRange'],
    ['share below 0', { share_pct: '-1' }, 'shareRange'],
    ['share at the bounds', { share_pct: '100' }, null],
    ['missing end', { ends_at: '' }, 'datesRequired'],
    ['end equal to start', { ends_at: '2026-03-01T10:00' }, 'endAfterStart'],
    ['end before start', { ends_at: '2026-02-01T10:00' }, 'endAfterStart'],
  ])('%s', (_name, change, expected) => {
    expect(offerFormError({ ...valid(), ...change })).toBe(expected);
  });
});

describe('offer amounts and record', () => {
  it.each([
    ['1,5', 150], ['0.015', 2], ['0,004', 0], ['abc', 0], ['', 0], [' 2 ', 200], ['-0,5', -50],
  ])('%s euros is %i cents', (input, cents) => {
    expect(euroCents(input)).toBe(cents);
  });

  it('builds the record the server expects', () => {
    const input = offerInput(valid(), 7);
    expect(Object.keys(input)).toEqual([
      'id', 'title', 'advertiser_name', 'category', 'creative_url', 'landing_url', 'rate_view_cents', 'rate_pass_cents', 'share_pct',
      'min_tier', 'daily_cap_per_streamer', 'starts_at', 'ends_at',
    ]);
    expect(input).toMatchObject({
      id: 7, title: 'Promo', advertiser_name: 'Acme', creative_url: null, landing_url: 'https://acme.test', rate_view_cents: 2,
      rate_pass_cents: 120, share_pct: 30, min_tier: 'contributor', daily_cap_per_streamer: 0,
    });
    expect(input.starts_at).toBe(new Date('2026-03-01T10:00').toISOString());
    expect(offerInput(valid())).not.toHaveProperty('id');
  });
});
