import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invalidate, read, useSwr, write } from './swrCache';
import { createElement, type ReactNode } from 'react';
import { ScreenShown } from './screenShown';
import { usePolling, useReadAgain, useScreenPoll } from './usePolling';
import { CommandFailure } from './bridge';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('usePolling', () => {
  it('does not run on mount, then runs on each tick', async () => {
    const cb = vi.fn();
    renderHook(() => usePolling(cb, 1000));
    expect(cb).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(3000).then(() => undefined));
    expect(cb).toHaveBeenCalledTimes(3);
  });

  it('never overlaps a slow callback', async () => {
    const pending = deferred<void>();
    const cb = vi.fn(() => pending.promise);
    renderHook(() => usePolling(cb, 1000));
    await act(() => vi.advanceTimersByTimeAsync(5000).then(() => undefined));
    expect(cb).toHaveBeenCalledTimes(1);
    await act(async () => pending.resolve());
    await act(() => vi.advanceTimersByTimeAsync(1000).then(() => undefined));
    expect(cb).toHaveBeenCalledTimes(2);
  });

  it('never overlaps a slow callback when the interval changes mid-run', async () => {
    const pending = deferred<void>();
    const cb = vi.fn(() => pending.promise);
    const { rerender } = renderHook(({ ms }) => usePolling(cb, ms), { initialProps: { ms: 1000 } });
    await act(() => vi.advanceTimersByTimeAsync(1000).then(() => undefined));
    rerender({ ms: 500 });
    await act(() => vi.advanceTimersByTimeAsync(2000).then(() => undefined));
    expect(cb).toHaveBeenCalledTimes(1);
    await act(async () => pending.resolve());
    await act(() => vi.advanceTimersByTimeAsync(500).then(() => undefined));
    expect(cb).toHaveBeenCalledTimes(2);
  });

  it('skips hidden ticks and runs when the page shows again', async () => {
    const cb = vi.fn();
    let hidden = true;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    renderHook(() => usePolling(cb, 1000));
    await act(() => vi.advanceTimersByTimeAsync(3000).then(() => undefined));
    expect(cb).not.toHaveBeenCalled();
    hidden = false;
    await act(async () => void document.dispatchEvent(new Event('visibilitychange')));
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it('swallows failures, keeps the latest callback and stops on unmount', async () => {
    const first = vi.fn(() => Promise.reject(new Error('boom')));
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ cb }) => usePolling(cb, 1000), { initialProps: { cb: first as () => unknown } });
    await act(() => vi.advanceTimersByTimeAsync(1000).then(() => undefined));
    rerender({ cb: second });
    await act(() => vi.advanceTimersByTimeAsync(1000).then(() => undefined));
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(1);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(5000).then(() => undefined));
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe('polls tied to their screen', () => {
  const inScreen = (shown: { value: boolean }) => ({ children }: { children?: ReactNode }) => createElement(ScreenShown, { shown: shown.value }, children);

  it('stop while their screen is hidden, run at once when it shows again, and stop for good on unmount', async () => {
    const shown = { value: true };
    const poll = vi.fn();
    const ticker = vi.fn();
    const { rerender, unmount } = renderHook(() => (usePolling(poll, 1000), useScreenPoll(ticker, 3000)), { wrapper: inScreen(shown) });
    expect(ticker).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(3000).then(() => undefined));
    expect(poll).toHaveBeenCalledTimes(3);
    expect(ticker).toHaveBeenCalledTimes(2);
    shown.value = false;
    rerender();
    await act(() => vi.advanceTimersByTimeAsync(30_000).then(() => undefined));
    expect(poll).toHaveBeenCalledTimes(3);
    expect(ticker).toHaveBeenCalledTimes(2);
    // No timer is left waiting while hidden.
    expect(vi.getTimerCount()).toBe(0);
    shown.value = true;
    rerender();
    expect(poll).toHaveBeenCalledTimes(4);
    expect(ticker).toHaveBeenCalledTimes(3);
    await act(() => vi.advanceTimersByTimeAsync(3000).then(() => undefined));
    expect(poll).toHaveBeenCalledTimes(7);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(30_000).then(() => undefined));
    expect(poll).toHaveBeenCalledTimes(7);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a screen inside a hidden pane is hidden, whatever it says', async () => {
    const poll = vi.fn();
    const wrapper = ({ children }: { children?: ReactNode }) => createElement(ScreenShown, { shown: false }, createElement(ScreenShown, { shown: true }, children));
    renderHook(() => useScreenPoll(poll, 1000), { wrapper });
    await act(() => vi.advanceTimersByTimeAsync(5000).then(() => undefined));
    expect(poll).not.toHaveBeenCalled();
  });

  it('goes on with the window hidden when asked to, and restarts on a new key', async () => {
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => true);
    const poll = vi.fn();
    const { rerender } = renderHook(({ key }) => useScreenPoll(poll, 1000, { whileHidden: true, key }), { initialProps: { key: 1 } });
    await act(() => vi.advanceTimersByTimeAsync(2000).then(() => undefined));
    expect(poll).toHaveBeenCalledTimes(3);
    rerender({ key: 2 });
    expect(poll).toHaveBeenCalledTimes(4);
    vi.restoreAllMocks();
  });
});

describe('stale-while-revalidate', () => {
  it('shows the cached value at once while revalidating', async () => {
    write('k1', 'old');
    const d = deferred<string>();
    // Fetchers are stable references: a new fetcher means a new request.
    const fetcher = () => d.promise;
    const { result } = renderHook(() => useSwr('k1', fetcher));
    expect(result.current).toMatchObject({ data: 'old', loading: false, revalidating: true });
    await act(async () => d.resolve('new'));
    expect(result.current).toMatchObject({ data: 'new', loading: false, revalidating: false, error: null });
    expect(read('k1')).toBe('new');
  });

  it('drops the late answer of a previous key', async () => {
    const slow = deferred<string>();
    const fast = deferred<string>();
    const { result, rerender } = renderHook(({ k, f }) => useSwr(k, f), {
      initialProps: { k: 'a', f: () => slow.promise },
    });
    expect(result.current.loading).toBe(true);
    rerender({ k: 'b', f: () => fast.promise });
    await act(async () => fast.resolve('B'));
    await act(async () => slow.resolve('A'));
    expect(result.current.data).toBe('B');
    expect(read('a')).toBeUndefined();
  });

  it('keeps the previous data on failure and clears everything for an empty key', async () => {
    write('k2', 'kept');
    const failing = () => Promise.reject(new Error('Hors ligne'));
    const { result, rerender } = renderHook(({ k }) => useSwr(k, failing), { initialProps: { k: 'k2' as string | null } });
    await act(async () => undefined);
    expect(result.current).toMatchObject({ data: 'kept', error: 'Hors ligne', loading: false });
    rerender({ k: null });
    expect(result.current).toMatchObject({ data: undefined, loading: false, revalidating: false });
  });

  it('invalidates by prefix', () => {
    write('feed:1', 1);
    write('feed:2', 2);
    write('other', 3);
    invalidate('feed:', true);
    expect([read('feed:1'), read('feed:2'), read('other')]).toEqual([undefined, undefined, 3]);
  });
});

describe('a read that shows its failure', () => {
  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  it.each([
    { name: 'never read', before: null },
    { name: 'after another key was read', before: ['a'] },
  ])('says why, with nothing read for its key, then reads again once calls answer again: $name', async ({ before }) => {
    vi.useRealTimers();
    const { installBridgeDouble } = await import('./bridge/double');
    const { invoke } = await import('./bridge');
    let answer: () => string[] = () => {
      throw new CommandFailure(lost);
    };
    installBridgeDouble().handle('friends_list', () => answer()).handle('activity_track', () => null);
    const read = vi.fn(() => invoke<string[]>('friends_list', { token: 'tok' }));
    const failing = answer;
    if (before) answer = () => before;
    const { result, rerender } = renderHook(({ k }: { k: string }) => useReadAgain(read, k), { initialProps: { k: before ? 'g0' : 'g1' } });
    if (before) {
      await vi.waitFor(() => expect(result.current).toEqual({ data: before, failure: null }));
      answer = failing;
      rerender({ k: 'g1' });
    }
    await vi.waitFor(() => expect(result.current).toEqual({ data: null, failure: lost }));
    answer = () => ['b'];
    // The next call of the session that answers tells that calls are back.
    await act(() => invoke('activity_track', { token: 'tok' }).then(() => undefined));
    await vi.waitFor(() => expect(result.current).toEqual({ data: ['b'], failure: null }));
  });
});
