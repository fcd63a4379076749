import { describe, expect, it } from 'vitest';
import { weatherAdvice } from './WeatherModal';

describe('quick weather advice', () => {
  it.each([
    [95, 50, 90, 'Orage — reste à l\u2019intérieur'],
    [63, 50, 90, 'Pluie — session indoor recommandée'],
    [2, 41, 50, 'Vent fort — prudence dehors'],
    [1, 10, 74, 'Idéal pour jouer'],
    [1, 10, 75, 'Conditions correctes'],
    [45, 10, 20, 'Conditions correctes'],
  ])('code %i, wind %i, humidity %i', (code, wind, humidity, advice) => {
    expect(weatherAdvice(code, wind, humidity)).toBe(advice);
  });
});
