// Country codes read as the country's name in the interface's language; what is not a known code is shown as it came.
import { describe, expect, it } from 'vitest';
import { countryName } from './countries';

describe('country names', () => {
  it.each([
    ['FR', 'fr', 'France'],
    ['us', 'fr', 'États-Unis'],
    ['GB', 'en', 'United Kingdom'],
    ['DE', 'ja', 'ドイツ'],
    ['FR', 'ar', 'فرنسا'],
    ['NL', 'ru', 'Нидерланды'],
    ['Lyon', 'en', 'Lyon'],
    ['', 'en', ''],
    ['XY', 'en', 'XY'],
  ])('%s in %s reads %s', (code, language, name) => {
    expect(countryName(code, language)).toBe(name);
  });
});
