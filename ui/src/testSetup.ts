import { vi } from 'vitest';

// Testing Library advances fake timers through a `jest` global when it finds
// one; give it Vitest's so async act() does not wait on a frozen clock.
(globalThis as unknown as { jest: unknown }).jest = { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) };
