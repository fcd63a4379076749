import { describe, expect, it } from 'vitest';
import { inEnglish } from '../testSupport';
import { kindLabel, unlockedWhen } from './logic';
import { defaultTrophies, rarityLabel, trophyTexts } from './trophies';

const NOW = Date.UTC(2026, 11, 20, 12);
const DAY = 86_400_000;

inEnglish();

describe('quest and trophy labels in English', () => {
  const ace = defaultTrophies(NOW)[0];
  it.each<[string, () => unknown, unknown]>([
    ['a kind', () => kindLabel('creative'), 'Creative'],
    ['a rarity', () => rarityLabel('legendary'), 'Legendary'],
    ['a catalogue trophy', () => trophyTexts(ace).name, 'Solo ace'],
    ['a trophy of no catalogue keeps its stored texts', () => trophyTexts({ ...ace, id: 'mine', name: 'Mon trophée', description: 'Fait main' }), { name: 'Mon trophée', description: 'Fait main' }],
    ['weeks ago', () => unlockedWhen(NOW - 20 * DAY, NOW), '2 wk ago'],
    ['years ago', () => unlockedWhen(NOW - 2.5 * 365 * DAY, NOW), '2.5 years ago'],
  ])('%s', (_name, label, want) => {
    expect(label()).toEqual(want);
  });
});
