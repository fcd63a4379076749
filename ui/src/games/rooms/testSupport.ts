// Test set-up of the rooms' tests: a signed-in user 7, a bridge double, fake
// timers, and helpers to let the timers run and read the calls' arguments.
import { act } from '@testing-library/react';
import { beforeEach, vi } from 'vitest';
import { signedInDouble } from '../../competition/testSupport';
import type { BridgeDouble } from '../../shell/bridge/double';

export function roomsDouble() {
  const double = signedInDouble();
  let b: BridgeDouble;
  beforeEach(() => {
    b = double();
    vi.useFakeTimers();
    return () => vi.useRealTimers();
  });
  return {
    bridge: () => b,
    /** The arguments each call of `cmd` carried, without the token. */
    argsOf: (cmd: string) => b.callsOf(cmd).map((a) => {
      const { token: _token, ...rest } = a ?? {};
      return rest;
    }),
  };
}

/** Lets the fake clock run `ms` and every answer due meanwhile arrive. */
export const flush = (ms = 0) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});
