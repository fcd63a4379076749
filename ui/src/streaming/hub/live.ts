// The media server's list of the streams on air ("/api/streams/live").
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
