// Test set-up shared by the competition screens' tests: French texts, a
// signed-in user 7 and a bridge double answering the commands each test gives.
import { cleanup } from '@testing-library/react';
import i18next from 'i18next';
import { afterAll, afterEach, beforeAll, beforeEach } from 'vitest';
import type { QuestRow, QuestSlot } from '../generated/competition.records';
import { setTransport } from '../shell/bridge';
import { installBridgeDouble, type BridgeDouble } from '../shell/bridge/double';
import { initI18n } from '../shell/i18n';
import { useAuthStore } from '../shell/stores/auth';

/** Installs the set-up around each test; the returned function gives the current double. */
export function signedInDouble(): () => BridgeDouble {
  let b: BridgeDouble;
  beforeAll(() => {
    initI18n();
  });
  beforeEach(() => {
    b = installBridgeDouble();
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'A', nickname: 'A' } });
  });
  afterEach(() => {
    cleanup();
    setTransport(null);
  });
  return () => b;
}

/** Runs a file's tests with the English texts, back to French afterwards. */
export function inEnglish() {
  beforeAll(async () => {
    initI18n();
    await i18next.changeLanguage('en');
  });
  afterAll(async () => {
    await i18next.changeLanguage('fr');
  });
}

/** A quest slot as the back end answers it, every key present. */
export const slotRecord = (uid: string, over: Partial<QuestSlot> = {}): QuestSlot => ({
  uid, scope: 'city', city: '', country: '', day: '', templateId: '', kind: 'social', title: '', description: '', reward: '', durationHours: 24,
  progressStep: 0, progressTotal: 1, lockedByUserId: null, lockedByUsername: null, lockedAt: null, completedByUserId: null,
  completedByUsername: null, completedAt: null, cancelledAt: null, ...over,
});

/** A personal quest as the back end answers it, every key present. */
export const questRecord = (uid: string, over: Partial<QuestRow> = {}): QuestRow => ({
  id: '1', uid, city: '', templateId: '', kind: 'social', title: '', description: '', reward: '', durationHours: 24, progressStep: 0,
  progressTotal: 1, acceptedAt: '', completedAt: null, cancelledAt: null, ...over,
});
