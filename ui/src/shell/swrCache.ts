// Page-lifetime stale-while-revalidate cache: screens show what they had at
// once and replace it when the fresh answer comes, dropping late answers.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from './bridge';

const cache = new Map<string, { data: unknown; at: number }>();

export function read<T>(key: string): T | undefined {
  return cache.get(key)?.data as T | undefined;
}
export function write(key: string, data: unknown) {
  cache.set(key, { data, at: Date.now() });
}
export function invalidate(key: string, byPrefix = false) {
  if (!byPrefix) {
    cache.delete(key);
    return;
  }
  for (const k of [...cache.keys()]) if (k.startsWith(key)) cache.delete(k);
}

export interface SwrResult<T> {
  data: T | undefined;
  loading: boolean;
  revalidating: boolean;
  error: string | null;
  refresh: () => void;
}

export function useSwr<T>(key: string | null | undefined, fetcher: () => Promise<T>, extra?: unknown): SwrResult<T> {
  const [data, setData] = useState<T | undefined>(() => (key ? read<T>(key) : undefined));
  const [loading, setLoading] = useState<boolean>(() => !!key && read<T>(key) === undefined);
  const [revalidating, setRevalidating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);

  const refresh = useCallback(() => {
    if (!key) return;
    const cached = read<T>(key);
    if (cached !== undefined) {
      setData(cached);
      setLoading(false);
      setRevalidating(true);
    } else {
      setLoading(true);
    }
    const mine = ++generation.current;
    fetcher().then(
      (value) => {
        if (mine !== generation.current) return;
        write(key, value);
        setData(value);
        setError(null);
        setLoading(false);
        setRevalidating(false);
      },
      (e) => {
        if (mine !== generation.current) return;
        setError(errorText(e));
        setLoading(false);
        setRevalidating(false);
      },
    );
  }, [key, fetcher]);

  useEffect(() => {
    if (!key) {
      generation.current++;
      setData(undefined);
      setLoading(false);
      setRevalidating(false);
      return;
    }
    refresh();
  }, [key, refresh, extra]);

  return { data, loading, revalidating, error, refresh };
}
