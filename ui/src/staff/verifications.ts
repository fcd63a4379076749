// What the verification screen decides on its own: the categories, when the
// form may be sent, relative times and the order of the staff list.
import type { VerificationRequest } from '../accounts/api';
import { formatDate } from '../shell/i18n/time';

export const CATEGORIES = [
  { id: 'creator', emoji: '🎬' },
  { id: 'pro-player', emoji: '🏆' },
  { id: 'org', emoji: '🏛️' },
  { id: 'community', emoji: '🌐' },
  { id: 'other', emoji: '✨' },
] as const;
export type Category = (typeof CATEGORIES)[number]['id'];

/** A stored category, or `other` for one this client does not know. */
export const categoryOf = (value: string): Category => CATEGORIES.find((c) => c.id === value)?.id ?? 'other';
export const categoryEmoji = (value: string) => CATEGORIES.find((c) => c.id === categoryOf(value))!.emoji;

export const REASON_MIN = 30;
export const REASON_MAX = 280;

/** Characters of the trimmed reason (an accented letter counts once). */
export const reasonLength = (reason: string) => Array.from(reason.trim()).length;

/** An http or https address with a dot after the scheme. */
export const isPublicLink = (link: string) => /^https?:\/\/[^\s]*\.[^\s]*$/.test(link.trim());

export const canSubmit = (reason: string, link: string) => {
  const n = reasonLength(reason);
  return n >= REASON_MIN && n <= REASON_MAX && isPublicLink(link);
};

/** The stored time ("2026-06-23T10:00:00Z") in milliseconds, or NaN. */
export const timeOf = (createdAt: string) => Date.parse(createdAt);

export type Relative = { key: 'minutes' | 'hours' | 'days'; n: number } | { key: 'date'; text: string };

/** Under an hour in minutes (at least 1), under a day in hours, under a week
 *  in days, else the day and short month in `language`. */
export function relativeTime(createdAt: string, now: number, language = 'fr'): Relative {
  const at = timeOf(createdAt);
  if (Number.isNaN(at)) return { key: 'date', text: createdAt };
  const minutes = Math.floor(Math.max(0, now - at) / 60_000);
  if (minutes < 60) return { key: 'minutes', n: Math.max(1, minutes) };
  if (minutes < 24 * 60) return { key: 'hours', n: Math.floor(minutes / 60) };
  if (minutes < 7 * 24 * 60) return { key: 'days', n: Math.floor(minutes / (24 * 60)) };
  return { key: 'date', text: formatDate(at, { day: 'numeric', month: 'short' }, language) };
}

/** Pending requests first, then newest first. */
export function adminOrder(rows: VerificationRequest[]): VerificationRequest[] {
  const pending = (r: VerificationRequest) => (r.status === 'pending' ? 1 : 0);
  return [...rows].sort((a, b) => pending(b) - pending(a) || (timeOf(b.created_at) || 0) - (timeOf(a.created_at) || 0) || Number(b.id) - Number(a.id));
}
