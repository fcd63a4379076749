// What the video hub shows, kept free of the screen: counters, durations,
// relative times and expiries, the channel's clips and videos read from the
// back end's rows, and the one list the player offers.
import type { Highlight, PublishedVideo as PublishedVideoRecord, VideoChannel } from '../../generated/streaming.records';
import type { ServerRecording } from '../api';

const optStr = (v: string | null) => (v !== null && v.trim() !== '' ? v : null);

/** A one-decimal figure, cut (not rounded) so that 9,999 never reads "10.0k"
 *  nor 999,999 "1000k". */
const oneDecimal = (v: number) => {
  const cut = Math.floor(v * 10) / 10;
  return Number.isInteger(cut) ? String(cut) : cut.toFixed(1);
};

/** Views and counts: as is below 1000, then thousands ("k", one decimal
 *  below 10,000), then millions ("M", one decimal below 10 million). */
export function formatCount(n: number): string {
  const v = Math.max(0, Math.floor(Number.isFinite(n) ? n : 0));
  if (v < 1000) return String(v);
  if (v < 1_000_000) return v < 10_000 ? `${oneDecimal(v / 1000)}k` : `${Math.floor(v / 1000)}k`;
  return v < 10_000_000 ? `${oneDecimal(v / 1_000_000)}M` : `${Math.floor(v / 1_000_000)}M`;
}

/** Seconds under a minute ("42s"), then "m:ss", then "h:mm:ss". */
export function formatClock(totalSec: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(totalSec) ? totalSec : 0));
  if (s < 60) return `${s}s`;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

/** How long ago, as a key of the hub's texts and its number. */
export type Ago = { key: 'now' } | { key: 'minutes' | 'hours' | 'days'; n: number };

/** A time as milliseconds: a number is taken as is, a text parsed (the back
 *  end's "2026-12-19T14:05:00Z"); null when it reads as no time. */
export function toMs(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v !== 'string' || v.trim() === '') return null;
  const ms = Date.parse(v);
  return Number.isFinite(ms) ? ms : null;
}

export function ago(at: unknown, now = Date.now()): Ago {
  const ms = toMs(at);
  const diff = ms === null ? 0 : Math.max(0, now - ms);
  const min = Math.floor(diff / 60000);
  if (min < 1) return { key: 'now' };
  if (min < 60) return { key: 'minutes', n: min };
  const h = Math.floor(min / 60);
  if (h < 24) return { key: 'hours', n: h };
  return { key: 'days', n: Math.floor(h / 24) };
}

export const DAY_MS = 24 * 3600 * 1000;

/** Days left before a recording is dropped, counted up (30 hours is two
 *  days); urgent at a week or less. Null when the server gave no expiry. */
export function expiry(expiresAtMs: number | null, now = Date.now()): { days: number; urgent: boolean } | null {
  if (expiresAtMs === null || !Number.isFinite(expiresAtMs)) return null;
  // (+ 0 turns the -0 of a just-expired recording into 0.)
  const days = Math.ceil((expiresAtMs - now) / DAY_MS) + 0;
  return { days, urgent: days <= 7 };
}

export interface Clip {
  id: string;
  kind: string;
  game: string | null;
  durationSec: number | null;
  createdAt: string;
  thumbnailUrl: string | null;
  videoUrl: string | null;
  approvalStatus: string;
}

// The screen's clip; a blank address or game as none.
export const clipFromRow = (r: Highlight): Clip => ({
  id: String(r.id),
  kind: r.kind,
  game: optStr(r.game),
  durationSec: r.duration_sec,
  createdAt: r.created_at,
  thumbnailUrl: optStr(r.thumbnail_url),
  videoUrl: optStr(r.video_url),
  approvalStatus: r.approval_status,
});

/** The channel's clips: those with a video, unless refused. */
export const channelClips = (rows: Highlight[]) => rows.map(clipFromRow).filter((c) => c.videoUrl !== null && c.approvalStatus !== 'rejected');

export interface PublishedVideo {
  id: string;
  title: string;
  views: number;
  likes: number;
  publishedAt: string;
  thumbnailUrl: string | null;
  videoUrl: string;
}

export const videoFromRow = (r: PublishedVideoRecord): PublishedVideo => ({
  id: String(r.id),
  title: r.title,
  views: r.views,
  likes: r.likes,
  publishedAt: r.published_at,
  thumbnailUrl: optStr(r.thumbnail_url),
  videoUrl: r.video_url,
});

/** The id of the user's own video channel among the listed ones, or null. */
export function ownChannelId(channels: readonly Pick<VideoChannel, 'id' | 'owner_id'>[], userId: string | null): string | null {
  if (userId === null || userId === '') return null;
  const mine = channels.find((c) => String(c.owner_id) === userId);
  return mine ? String(mine.id) : null;
}

export type PlayerKind = 'live' | 'clip' | 'vod';
export interface PlayerItem { key: string; kind: PlayerKind; title: string; src: string }

/** Recordings, then clips with a video, then published videos. */
export function playerItems(src: { recordings: ServerRecording[]; clips: Clip[]; videos: PublishedVideo[]; fileUrl: (id: string) => string; clipTitle: (c: Clip) => string }): PlayerItem[] {
  return [
    ...src.recordings.map((r): PlayerItem => ({ key: `live:${r.id}`, kind: 'live', title: r.title, src: src.fileUrl(r.id) })),
    ...src.clips.flatMap((c): PlayerItem[] => (c.videoUrl ? [{ key: `clip:${c.id}`, kind: 'clip', title: src.clipTitle(c), src: c.videoUrl }] : [])),
    ...src.videos.filter((v) => v.videoUrl !== '').map((v): PlayerItem => ({ key: `vod:${v.id}`, kind: 'vod', title: v.title, src: v.videoUrl })),
  ];
}

/** The selection after a reload: kept while still listed, else the first. */
export const keepSelection = (items: PlayerItem[], selected: string | null) =>
  (selected !== null && items.some((i) => i.key === selected) ? selected : items[0]?.key ?? null);

/** The channel's name: profile nickname, pseudo, display name, else none. */
export const channelName = (...names: (string | null | undefined)[]) => names.find((n) => typeof n === 'string' && n.trim() !== '')?.trim() ?? null;

/** Whole seconds of a recording's length, for publishing. */
export const durationSec = (durationMs: number) => Math.max(0, Math.round((Number.isFinite(durationMs) ? durationMs : 0) / 1000));
