import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('nudge shake', () => {
  it('shakes the page for 520 ms and says who nudged, once per nudge', async () => {
    vi.useFakeTimers();
    const { initI18n } = await import('../shell/i18n');
    initI18n();
    const { useNudgeStore } = await import('./stores/nudges');
    const { useToastStore } = await import('../shell/stores/toast');
    const { NudgeShake } = await import('./NudgeShake');
    render(<NudgeShake />);
    expect(document.body.classList.contains('qzn-shake')).toBe(false);
    act(() => void useNudgeStore.getState().actions.receive({ id: '8', peerId: '3', peerName: 'Kai', at: 1 }));
    expect(document.body.classList.contains('qzn-shake')).toBe(true);
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.description, t.durationMs])).toEqual([['⚡ Wizz de Kai !', 'Quelqu’un veut ton attention.', 2200]]);
    act(() => vi.advanceTimersByTime(519));
    expect(document.body.classList.contains('qzn-shake')).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(document.body.classList.contains('qzn-shake')).toBe(false);
    act(() => void useNudgeStore.getState().actions.receive({ id: '8', peerId: '3', peerName: 'Kai', at: 2 }));
    expect(useToastStore.getState().toasts).toHaveLength(1);
  });
});
