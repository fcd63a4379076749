import { describe, expect, it } from 'vitest';
import type { GameGradesConfig } from '../generated/parties.records';
import { GRADE_DIVISIONS, GRADE_STEPS, defaultThresholds, divisionOf, readGradesConfig, snapThreshold } from './grading';

describe('grading ladder', () => {
  it('names 28 divisions, numbered only inside tiers of several', () => {
    expect(GRADE_STEPS).toBe(28);
    const labels = GRADE_DIVISIONS.map((d) => d.label);
    expect(labels.slice(0, 8)).toEqual(['Noob', 'Cuivre I', 'Cuivre II', 'Cuivre III', 'Cuivre IV', 'Cuivre V', 'Cuivre VI', 'Fer I']);
    expect(labels.slice(19)).toEqual(['Émeraude I', 'Émeraude II', 'Rubis I', 'Rubis II', 'Saphir I', 'Saphir II', 'Diamant', 'Platine', 'Titanium']);
    expect(GRADE_DIVISIONS[27].tier.blurb).toBe('Légendaire.');
  });

  it('gives each basis its defaults and reads stored configurations', () => {
    expect(defaultThresholds('points')[1]).toBe(25);
    expect(defaultThresholds('ratio')[27]).toBe(6);
    expect(defaultThresholds('points')).toHaveLength(28);
    const cases: [GameGradesConfig | null, string, number][] = [
      [{ basis: 'ratio', thresholds: defaultThresholds('ratio') }, 'ratio', 0.3],
      [{ basis: 'ratio', thresholds: [0, 1] }, 'ratio', 0.3],
      [{ basis: 'Ratio', thresholds: [0, 1] }, 'points', 25],
      [{ basis: 'points', thresholds: [...defaultThresholds('points').slice(0, 27), null] }, 'points', 25],
      [null, 'points', 25],
    ];
    for (const [raw, basis, step1] of cases) {
      const config = readGradesConfig(raw);
      expect(config.basis).toBe(basis);
      expect(config.thresholds[1]).toBe(step1);
    }
  });

  it('snaps edits to the basis', () => {
    const cases: ['points' | 'ratio', number, number][] = [
      ['ratio', 1.23, 1.25],
      ['ratio', 1.22, 1.2],
      ['ratio', 0.07, 0.05],
      ['ratio', -2, 0],
      ['points', 12.6, 13],
      ['points', -5, 0],
      ['points', Number.NaN, 0],
    ];
    for (const [basis, value, want] of cases) expect(snapThreshold(basis, value)).toBe(want);
  });

  it('places a value in the last division whose minimum it reaches', () => {
    const points = defaultThresholds('points');
    expect(divisionOf(0, points).label).toBe('Noob');
    expect(divisionOf(24.9, points).label).toBe('Noob');
    expect(divisionOf(25, points).label).toBe('Cuivre I');
    expect(divisionOf(1e9, points).label).toBe('Titanium');
    const flat = [0, ...Array(27).fill(10)];
    expect(divisionOf(10, flat).label).toBe('Titanium');
  });
});
