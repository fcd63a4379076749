// The console's label tables name the codes its tables receive in the
// interface's language, and show a code they do not know as it came.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { i18next, initI18n } from '../../shell/i18n';
import { auditActionLabel, contentKindLabel, groupRoleLabel, logKindLabel, policyTexts, subStatusLabel, tierLabel } from './labels';
import { DEFAULT_CATEGORIES } from './policy';

beforeAll(() => {
  initI18n();
});
afterAll(() => i18next.changeLanguage('fr'));

describe('console label tables', () => {
  it.each([
    ['fr', logKindLabel, 'user_tier_change', 'Changement de tier'],
    ['en', logKindLabel, 'minigame', 'Mini-game'],
    ['en', auditActionLabel, 'set_staff_role', 'Staff role changed'],
    ['de', auditActionLabel, 'verification_reject', 'Verifizierung abgelehnt'],
    ['en', subStatusLabel, 'past_due', 'Payment overdue'],
    ['en', groupRoleLabel, 'owner', 'Owner'],
    ['fr', groupRoleLabel, 'owner', 'Propriétaire'],
    ['ar', contentKindLabel, 'dm_message', 'رسالة خاصة'],
    ['en', tierLabel, 'contributor', 'Contributor'],
    ['en', auditActionLabel, 'some_new_action', 'some_new_action'],
    ['en', subStatusLabel, 'toString', 'toString'],
  ] as const)('in %s: %s reads %s', async (lang, label, code, shown) => {
    await i18next.changeLanguage(lang);
    expect(label(code)).toBe(shown);
  });

  it('names every policy category in French as the catalogue does, and otherwise in the interface language', async () => {
    await i18next.changeLanguage('fr');
    expect(DEFAULT_CATEGORIES.map(policyTexts)).toEqual(DEFAULT_CATEGORIES.map((c) => ({ label: c.label, description: c.description })));
    await i18next.changeLanguage('en');
    const english = DEFAULT_CATEGORIES.map(policyTexts);
    expect(english.filter((t, i) => t.label === DEFAULT_CATEGORIES[i].label || t.description === DEFAULT_CATEGORIES[i].description)).toEqual([]);
    expect(policyTexts({ id: 'custom', label: 'Catégorie maison', description: 'À nous.' })).toEqual({ label: 'Catégorie maison', description: 'À nous.' });
  });
});
