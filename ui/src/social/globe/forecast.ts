// The page's own requests to the public forecast and geocoding services
// (weather screen, quick weather dialog). Their addresses are build settings.
const FORECAST = (import.meta.env?.VITE_QZN_FORECAST_URL as string | undefined) || 'https://api.open-meteo.com';
const GEOCODING = (import.meta.env?.VITE_QZN_GEOCODING_URL as string | undefined) || 'https://geocoding-api.open-meteo.com';

export interface GeoPlace { name: string; latitude: number; longitude: number; admin1?: string; country?: string; country_code?: string }

export async function searchPlaces(name: string, count = 6): Promise<GeoPlace[]> {
  const q = new URLSearchParams({ name, count: String(count), language: 'fr', format: 'json' });
  const res = await fetch(`${GEOCODING}/v1/search?${q}`);
  if (!res.ok) throw new Error(`Géocodage échoué (${res.status})`);
  const body = await res.json();
  return Array.isArray(body?.results) ? body.results.filter((p: GeoPlace) => typeof p?.latitude === 'number' && typeof p?.longitude === 'number') : [];
}

export async function forecast(lat: number, lng: number, params: Record<string, string>, label: string): Promise<Record<string, unknown>> {
  const q = new URLSearchParams({ latitude: String(lat), longitude: String(lng), timezone: 'auto', ...params });
  const res = await fetch(`${FORECAST}/v1/forecast?${q}`);
  if (!res.ok) throw new Error(`${label} (${res.status})`);
  return res.json();
}

/** The screen's label of a WMO weather code. */
export function codeLabel(code: number): string {
  if (code === 0) return 'Ciel dégagé';
  if (code <= 3) return 'Partiellement nuageux';
  if (code <= 48) return 'Brouillard';
  if (code <= 55) return 'Bruine';
  if (code <= 65) return 'Pluie';
  if (code <= 77) return 'Neige';
  if (code <= 82) return 'Averses';
  if (code <= 86) return 'Averses de neige';
  return 'Orage';
}

export function codeIcon(code: number): string {
  if (code === 0) return '☀️';
  if (code <= 2) return '🌤️';
  if (code === 3) return '☁️';
  if (code <= 48) return '🌫️';
  if (code <= 55) return '🌦️';
  if (code <= 65) return '🌧️';
  if (code <= 77) return '🌨️';
  if (code <= 82) return '🌦️';
  if (code <= 86) return '🌨️';
  if (code <= 99) return '⛈️';
  return '🌡️';
}
