import { describe, expect, it } from 'vitest';
import { classicColour, classicScore, compactCount, nebulaActivity, placeKey, rawActivity, weatherAlert, type CityActivity } from './activity';

/** A city of the globe's answer, its figures 0 unless given. */
const city = (over: Partial<CityActivity>): CityActivity => ({
  city: '', country: '', country_code: '', department: '', members: 0, online: 0, posts: 0, parties: 0, groups: 0, streams: 0, ...over,
});

describe('city activity', () => {
  const rows = [
    city({ city: 'Paris', online: 10, posts: 4, streams: 2, parties: 3, groups: 5 }),
    city({ city: 'Lyon', online: 5, posts: 0, streams: 0, parties: 0, groups: 0 }),
    city({ city: 'Nulle' }),
  ];
  it('weighs every figure over its maximum', () => {
    const raw = rawActivity(rows);
    expect(raw[0]).toBeCloseTo(1);
    expect(raw[1]).toBeCloseTo(0.175);
    expect(raw[2]).toBe(0);
    expect(classicScore(raw[1])).toBe(18);
    expect(nebulaActivity(1.2)).toBe(1);
  });
  it('a figure whose maximum is 0 counts over 1', () => {
    expect(rawActivity([city({ online: 0 })])).toEqual([0]);
  });
  it.each([[0, '#ef4444'], [19, '#ef4444'], [20, '#f97316'], [59, '#facc15'], [79, '#22c55e'], [94, '#3b82f6'], [95, '#a855f7']])('score %i colour', (score, colour) => {
    expect(classicColour(score)).toBe(colour);
  });
  it.each([[999, '999'], [1000, '1k'], [1250, '1.3k'], [9999, '10k'], [12_400, '12k'], [999_400, '999k'], [2_500_000, '2.5M']])('compact %i', (n, text) => {
    expect(compactCount(n)).toBe(text);
  });
  it('forms the keys of followed places', () => {
    expect(placeKey('city', ' Paris ', 'FR')).toBe('paris|fr');
    expect(placeKey('country', 'France', 'FR')).toBe('fr');
    expect(placeKey('country', 'Atlantis', '')).toBe('atlantis');
  });
  it('alerts, first match wins', () => {
    expect(weatherAlert(39, 80, 'storm')).toBe('🔥 Canicule extrême');
    expect(weatherAlert(10, 10, 'storm')).toBe('⛈️ Orages en cours');
    expect(weatherAlert(10, 75, 'clear')).toBe('🌬️ Vents violents');
    expect(weatherAlert(1, 0, 'clear')).toBe('❄️ Froid intense');
    expect(weatherAlert(15, 0, 'clear')).toBeNull();
  });
});
