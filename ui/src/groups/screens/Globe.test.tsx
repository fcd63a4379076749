import { describe, expect, it } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { cityLabel } from './Globe';

const lille = { city: 'Lille', country: 'France', country_code: 'FR', department: '', members: 12480, online: 1520, posts: 0, parties: 2, groups: 3, streams: 0 };

describe('globe labels', () => {
  it.each([
    ['fr', /^Lille · 12 480 membres · 1 520 en ligne · /],
    ['en', /^Lille · 12,480 .* 1,520 /],
    ['de', /^Lille · 12\.480 .* 1\.520 /],
    ['ja', /12,480.*1,520/],
  ])('counts a city\'s members and those online the %s way', (language, want) => inLanguage(language, () => expect(cityLabel(lille).replace(/\s/g, ' ')).toMatch(want)));
});
