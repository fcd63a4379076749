// Test set-up of the hub's tests: a signed-in user 7, a bridge double, the
// hub's stores emptied and real timers back after each test.
import { afterEach, beforeEach, vi } from 'vitest';
import { signedInDouble } from '../../competition/testSupport';
import type { BridgeDouble } from '../../shell/bridge/double';
import { useOnlineDuelStore } from './duelStore';
import { useAchievementToasts, useAchievementsStore, useLocalScoresStore, useMiniGamesStore } from './stores';

/** Installs the set-up; the returned function gives the current double. */
export function hubDouble(): () => BridgeDouble {
  const double = signedInDouble();
  beforeEach(() => {
    useMiniGamesStore.getState().reset();
    useLocalScoresStore.getState().resetAll();
    useAchievementsStore.getState().reset();
    useOnlineDuelStore.getState().reset();
    useAchievementToasts.setState({ queue: [] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  return double;
}
