// Dates, hours and relative times written in the interface language: every
// screen formats its times here, so switching to Japanese shows "38分前" and
// "1月1日" rather than the French forms.
import i18next from 'i18next';
import { tr } from './tr';

/** The locale of the interface language (English in its British form, the
 *  day before the month as in French; Portuguese as the dictionary writes
 *  it, in Portugal). */
export function interfaceLocale(language: string | undefined = i18next.language): string {
  const code = (language || 'fr').slice(0, 2).toLowerCase();
  if (code === 'en') return 'en-GB';
  if (code === 'fr') return 'fr-FR';
  if (code === 'pt') return 'pt-PT';
  return code;
}

// The month names of the database's own display dates ("07 Mar 2025,
// 18:05", posts and comments): the server's default locale writes them in
// English, whatever the reader's language.
const DB_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DB_DISPLAY_DATE = /^(\d{1,2}) ([A-Z][a-z]{2}) (\d{4}), (\d{2}):(\d{2})$/;

/** A time given as milliseconds, a Date, or a date text (ISO, the
 *  database's "2025-03-01 18:05:09" or its display form "07 Mar 2025,
 *  18:05", both in local time); NaN when it is none of these. */
export function millisOf(at: number | string | Date | null | undefined): number {
  if (at instanceof Date) return at.getTime();
  if (typeof at === 'number') return at;
  if (typeof at !== 'string' || !at.trim()) return Number.NaN;
  const text = at.trim();
  const shown = DB_DISPLAY_DATE.exec(text);
  if (shown) {
    const month = DB_MONTHS.indexOf(shown[2]);
    return month < 0 ? Number.NaN : new Date(Number(shown[3]), month, Number(shown[1]), Number(shown[4]), Number(shown[5])).getTime();
  }
  return Date.parse(/^\d{4}-\d{2}-\d{2} \d/.test(text) ? text.replace(' ', 'T') : text);
}

const formats = new Map<string, Intl.DateTimeFormat>();
function dateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, options);
    formats.set(key, f);
  }
  return f;
}

type Moment = number | string | Date | null | undefined;

/** The time in the interface language (or the given one) with the given
 *  fields; '' when the time is not one. */
export function formatDateTime(at: Moment, options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' }, language?: string): string {
  const ms = millisOf(at);
  return Number.isFinite(ms) ? dateFormat(interfaceLocale(language), options).format(ms) : '';
}

/** The day (by default "28 déc. 2025", "2025年12月28日"). */
export const formatDate = (at: Moment, options: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'short', year: 'numeric' }, language?: string) => formatDateTime(at, options, language);

/** The hour and minutes (by default "18:05", "6:05 PM" where the language
 *  counts hours so). */
export const formatTime = (at: Moment, options: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' }, language?: string) => formatDateTime(at, options, language);

/** The day and the hour of a post or a comment ("30 déc. 2026, 09:58"); a
 *  text that is not a time is shown as it came. */
export const formatPostedAt = (at: Moment) => formatDateTime(at, { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }) || (typeof at === 'string' ? at : '');

const numberFormats = new Map<string, Intl.NumberFormat>();
/** A number (or an amount, with the currency options) with the interface
 *  language's digits and separators: "12 480" in French, "12,480" in
 *  English, "١٢٬٤٨٠" in Arabic. */
export function formatNumber(n: number, options?: Intl.NumberFormatOptions, language?: string): string {
  const locale = interfaceLocale(language);
  const key = `${locale}|${JSON.stringify(options ?? {})}`;
  let f = numberFormats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(locale, options);
    numberFormats.set(key, f);
  }
  return f.format(n);
}

const relatives = new Map<string, Intl.RelativeTimeFormat>();
function relativeFormat(locale: string): Intl.RelativeTimeFormat {
  let f = relatives.get(locale);
  if (!f) {
    // The short Japanese form puts a space before 分前 and 時間前; the narrow
    // one reads as Japanese is written. Elsewhere the short form is the one
    // that keeps whole words ("il y a 3 j", "3 days ago").
    f = new Intl.RelativeTimeFormat(locale, { style: locale === 'ja' ? 'narrow' : 'short', numeric: 'always' });
    relatives.set(locale, f);
  }
  return f;
}

export interface TimeAgoOptions {
  /** The moment the time is measured from. */
  now?: number;
  /** The largest unit counted: 'hour' keeps counting hours ("il y a 72 h"). */
  upTo?: 'hour' | 'day';
  /** From how many days on the day itself is shown instead. */
  dateAfterDays?: number;
}

/** `count` units ago in the interface language ("il y a 12 s",
 *  "12 seconds ago"). */
export const formatAgo = (count: number, unit: Intl.RelativeTimeFormatUnit) => relativeFormat(interfaceLocale()).format(-count, unit);

/** "à l’instant" under a minute, then minutes, hours and days ago in the
 *  interface language, then the day itself ("28 déc."). '' when `at` is not
 *  a time. */
export function timeAgo(at: number | string | Date | null | undefined, { now = Date.now(), upTo = 'day', dateAfterDays = 7 }: TimeAgoOptions = {}): string {
  const ms = millisOf(at);
  if (!Number.isFinite(ms)) return '';
  const minutes = Math.floor((now - ms) / 60_000);
  if (minutes < 1) return tr('time.justNow', 'à l’instant');
  const rtf = relativeFormat(interfaceLocale());
  if (minutes < 60) return rtf.format(-minutes, 'minute');
  const hours = Math.floor(minutes / 60);
  if (upTo === 'hour' || hours < 24) return rtf.format(-hours, 'hour');
  const days = Math.floor(hours / 24);
  if (days < dateAfterDays) return rtf.format(-days, 'day');
  return formatDate(ms, { day: 'numeric', month: 'short' });
}
