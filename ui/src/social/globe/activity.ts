// Figures of the globe views: activity scores per city, their colours, the
// compact counts of the panel tabs, the items of the tabs other areas own and
// the weather alerts.
import type { CityActivity } from '../../generated/social.records';
import { tr } from '../../shell/i18n/tr';

export type { CityActivity };

const WEIGHTS: [keyof CityActivity, number][] = [['online', 0.35], ['posts', 0.2], ['streams', 0.2], ['parties', 0.15], ['groups', 0.1]];

/** Raw activity of each city: every figure over its maximum (at least 1), weighted. */
export function rawActivity(rows: CityActivity[]): number[] {
  const max = Object.fromEntries(WEIGHTS.map(([k]) => [k, Math.max(1, ...rows.map((r) => r[k] as number))]));
  return rows.map((r) => WEIGHTS.reduce((sum, [k, w]) => sum + ((r[k] as number) / max[k]) * w, 0));
}

/** Classic view: 0 to 100, rounded. */
export const classicScore = (raw: number) => Math.min(100, Math.max(0, Math.round(raw * 100)));
/** Nebula view: the sum capped at 1. */
export const nebulaActivity = (raw: number) => Math.min(1, raw);

export function classicColour(score: number): string {
  if (score < 20) return '#ef4444';
  if (score < 40) return '#f97316';
  if (score < 60) return '#facc15';
  if (score < 80) return '#22c55e';
  if (score < 95) return '#3b82f6';
  return '#a855f7';
}
export const nebulaColour = (activity: number) => `hsl(${(((350 - 140 * activity) % 360) + 360) % 360}, 92%, 60%)`;

/** Plain below 1,000, then thousands with one decimal below 10,000, rounded thousands, then millions. */
export function compactCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10_000) return `${(n / 1000).toFixed(1).replace(/\.0$/, '')}k`;
  if (n < 1_000_000) return `${Math.round(n / 1000)}k`;
  return `${(n / 1_000_000).toFixed(1).replace(/\.0$/, '')}M`;
}

/** The key a followed place is stored under. */
export function placeKey(type: 'city' | 'country', name: string, countryCode: string): string {
  const low = (s: string) => s.trim().toLowerCase();
  return type === 'city' ? `${low(name)}|${low(countryCode)}` : low(countryCode) || low(name);
}

export type WeatherCondition = 'clear' | 'clouds' | 'fog' | 'rain' | 'snow' | 'storm';
export function weatherIcon(condition: string, isDay: boolean): string {
  switch (condition) {
    case 'clear': return isDay ? '☀️' : '🌙';
    case 'fog': return '🌫️';
    case 'rain': return '🌧️';
    case 'snow': return '❄️';
    case 'storm': return '⛈️';
    default: return '☁️';
  }
}

/** The alert of a real weather reading, first match wins. */
export function weatherAlert(tempC: number, windKmh: number, condition: string): string | null {
  if (tempC >= 38) return tr('weatherAlerts.extremeHeat', '🔥 Canicule extrême');
  if (tempC >= 33) return tr('weatherAlerts.heatwave', '🔥 Canicule');
  if (tempC >= 30) return tr('weatherAlerts.hot', '☀️ Forte chaleur');
  if (tempC <= -10) return tr('weatherAlerts.extremeCold', '🥶 Grand froid extrême');
  if (tempC <= -2) return tr('weatherAlerts.cold', '🥶 Grand froid');
  if (condition === 'storm') return tr('weatherAlerts.storm', '⛈️ Orages en cours');
  if (windKmh >= 70) return tr('weatherAlerts.wind', '🌬️ Vents violents');
  if (tempC <= 2) return tr('weatherAlerts.chill', '❄️ Froid intense');
  return null;
}

/** When no weather answer came: an estimate drawn from the name. */
export function estimatedWeather(name: string) {
  const sum = Array.from(name).reduce((s, ch) => s + (ch.codePointAt(0) ?? 0), 0);
  const icons = ['☀️', '🌤️', '⛅', '☁️', '🌧️', '🌫️', '❄️'];
  return { icon: icons[sum % 7], tempC: 4 + (sum % 26), windKmh: 5 + (sum % 30) };
}

// ---- the tabs other areas own -------------------------------------------------
// The area that owns a tab of a place's panel (the competition area its quests)
// fills the panel's slot with the tab's body and registers how the tab's items
// are read for its counter, both from its index.ts, so the panel never imports it.

/** A city or a country, as a place tab reads it. */
export type TabPlace = { type: 'city'; city: string; country: string } | { type: 'country'; country: string };

declare module '../../shell/slots' {
  interface SlotProps {
    /** The body of a tab of a place's panel, by the tab's id. */
    placeTab: { place: TabPlace };
  }
}

const readers = new Map<string, (place: TabPlace) => Promise<unknown[]>>();

/** Reads tab `id`'s items of a place with `read` (registering again replaces it). */
export function registerPlaceTabItems(id: string, read: (place: TabPlace) => Promise<unknown[]>) {
  readers.set(id, read);
}

/** Tab `id`'s items of `place`; fails while no area reads them. */
export function placeTabItems(id: string, place: TabPlace): Promise<unknown[]> {
  const read = readers.get(id);
  return read ? read(place) : Promise.reject(new Error(`No area reads the place tab ${id}`));
}
