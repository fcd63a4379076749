import { vi } from 'vitest';
import { configure } from '@testing-library/react';

// Testing Library advances fake timers through a `jest` global when it finds
// one; give it Vitest's so async act() does not wait on a frozen clock.
(globalThis as unknown as { jest: unknown }).jest = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };

// findBy* and waitFor wait for a condition: on a loaded machine a screen can
// take longer than Testing Library's default second to settle, so the budget
// is the test's own time-out's share, not one second.
// The machine's slow factor (scripts/lib/slow.sh) stretches it as it does the
// test time-outs.
const slow = Math.min(Math.max(Number(process.env.QZN_TEST_SLOW) || 1, 1), 8);
configure({ asyncUtilTimeout: 10_000 * slow });

// Each test file runs in a context of its own (the vmThreads pool), whose
// page globals come from jsdom: Node's web streams are not among them.
if (typeof globalThis.ReadableStream === 'undefined') {
  const { ReadableStream } = await import('node:stream/web');
  Object.assign(globalThis, { ReadableStream });
}
