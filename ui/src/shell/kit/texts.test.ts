import { describe, expect, it } from 'vitest';
import { en } from '../i18n/texts/kit/en';
import { fr } from '../i18n/texts/kit/fr';

const keys = (o: object, p = ''): string[] => Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? keys(v, `${p}${k}.`) : [`${p}${k}`]));

describe('kit texts', () => {
  it('has an English text for every French one', () => {
    expect(keys(en).sort()).toEqual(keys(fr).sort());
    expect(fr.kit.trust.pillier.label).toBe('Pillier');
    expect(fr.kit.report.categories.policy_other).toBe('Autre infraction au règlement');
  });
});
