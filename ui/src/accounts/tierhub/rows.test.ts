import { describe, expect, it } from 'vitest';
import { banLeft, decisionsOf, demotionOf, featureRows, impactLabel } from './rows';

describe('tier hub', () => {
  it('checks each tier that reaches the capability, in the order of the tiers', () => {
    const rows = featureRows({ canMonetizeStream: 'contributor', canCreateOfficialGroup: 'official', anything: 'normal' });
    expect(rows.map((r) => [r.feature, r.label.text, r.cells.map((c) => c.ok)])).toEqual([
      ['canMonetizeStream', 'Monétiser ses streams', [false, true, true]],
      ['canCreateOfficialGroup', 'Créer un groupe officiel', [false, false, true]],
      ['anything', 'anything', [true, true, true]],
    ]);
  });

  it.each([
    ['official', 'contributor'],
    ['contributor', 'normal'],
    ['normal', null],
    ['owner', null],
  ] as const)('demotes %s to %s', (tier, to) => expect(demotionOf(tier)).toBe(to));

  const H = 3_600_000;
  it.each([
    { until: null, left: null },
    { until: -1, left: null },
    { until: 0, left: null },
    { until: 3 * 24 * H + 5 * H + 59 * 60_000, left: { key: 'days', days: 3, hours: 5 } },
    { until: 23 * H + 59 * 60_000, left: { key: 'hours', hours: 23, mins: 59 } },
    { until: 90_000, left: { key: 'hours', hours: 0, mins: 1 } },
  ])('a ban until $until leaves $left', ({ until, left }) => expect(banLeft(until, 0)).toEqual(left));

  it('names the impact reasons, an unknown one as it comes', () => {
    expect(impactLabel('clean_tournament_bonus')).toBe('Tournoi clean');
    expect(impactLabel('other_thing')).toBe('other_thing');
  });

  it('reads the decided entries of the saved log, latest decision first', () => {
    const saved = JSON.stringify({
      state: {
        requests: [
          { id: 'vr-1', pseudo: 'ana', status: 'approved', decidedAt: '2026-06-01T10:00:00Z', decidedBy: 'mod' },
          { id: 'vr-2', pseudo: 'bob', status: 'pending' },
          { id: 'vr-3', pseudo: 'cid', status: 'rejected', decidedAt: '2026-06-02T10:00:00Z', decidedBy: 'mod', rejectionReason: '' },
        ],
      },
      version: 1,
    });
    expect(decisionsOf(saved).map((d) => [d.id, d.status, d.rejectionReason])).toEqual([['vr-3', 'rejected', 'Non précisé'], ['vr-1', 'approved', 'Non précisé']]);
    expect(decisionsOf(null)).toEqual([]);
    expect(decisionsOf('{broken')).toEqual([]);
    expect(decisionsOf('{"state":{"requests":5}}')).toEqual([]);
  });
});
