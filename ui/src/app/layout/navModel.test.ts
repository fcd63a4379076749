import i18next from 'i18next';
import { describe, expect, it } from 'vitest';
import { inLanguage } from '../../shell/i18n/testing';
import { scopeLabel, tabLabel } from './navModel';

const t = (key: string, french: string) => i18next.t(key, french);

// The content area and the scope selector name what they show by its label,
// never by the tab's or the scope's id.
describe('tab and scope names', () => {
  it.each([
    ['fr', 'amis', 'Amis'],
    ['en', 'amis', 'Friends'],
    ['ja', 'amis', 'フレンド'],
    ['en', 'groupes', 'Groups'],
    ['en', 'notifs', 'Notifications'],
    ['ja', 'profile', 'プロフィール'],
    ['ar', 'riror', 'Riror'],
    ['en', 'globe', null],
    ['en', 'create', null],
  ])('in %s the %s tab reads %s', (language, tab, label) => inLanguage(language, () => expect(tabLabel(t, tab)).toBe(label)));

  it.each([
    ['fr', 'minigames', 'Mini-Games'],
    ['ja', 'media', 'メディア'],
    ['en', 'calendar', 'Calendar'],
    ['en', 'nowhere', 'nowhere'],
  ])('in %s the %s scope reads %s', (language, scope, label) => inLanguage(language, () => expect(scopeLabel(t, scope)).toBe(label)));
});
