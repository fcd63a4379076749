// The media server's list of the streams on air ("/api/streams/live").
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { mediaServerBase } from '../../shell/kit/config';
import { liveFetch } from '../../shell/liveServices';
import { type LiveStream, liveFromRow, type Row } from './logic';

/** The streams on air; any status but 2xx fails with "HTTP {status}". */
export async function fetchLiveStreams(signal?: AbortSignal): Promise<LiveStream[]> {
  const base = mediaServerBase();
  if (!base) return [];
  const res = await liveFetch('/api/streams/live', { signal, headers: { Accept: 'application/json' } }, base);
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const body = (await res.json()) as { streams?: unknown };
  const rows = Array.isArray(body?.streams) ? (body.streams as unknown[]) : [];
  return rows.flatMap((r) => {
    const s = r && typeof r === 'object' ? liveFromRow(r as Row) : null;
    return s ? [s] : [];
  });
}

export const LIVE_REFRESH_MS = 10000;

/** The streams on air, loaded now, every 10 s and on `reload`; a request of
 *  a closed view is aborted. */
export function useLiveStreams(enabled = true) {
  const [lives, setLives] = useState<LiveStream[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const current = useRef<AbortController | null>(null);
  const reload = useCallback(async () => {
    current.current?.abort();
    const ctl = new AbortController();
    current.current = ctl;
    try {
      const list = await fetchLiveStreams(ctl.signal);
      if (ctl.signal.aborted) return;
      setLives(list);
      setError(null);
    } catch (e) {
      if (ctl.signal.aborted) return;
      setError(errorText(e));
    } finally {
      if (!ctl.signal.aborted) setLoading(false);
    }
  }, []);
  useEffect(() => {
    if (!enabled) return;
    void reload();
    const timer = setInterval(() => {
      if (!document.hidden) void reload();
    }, LIVE_REFRESH_MS);
    return () => {
      clearInterval(timer);
      current.current?.abort();
    };
  }, [enabled, reload]);
  return { lives, error, loading, reload };
}
