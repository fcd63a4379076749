import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invalidate, read, useSwr, write } from './swrCache';
import { usePolling } from './usePolling';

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
