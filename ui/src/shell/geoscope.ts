import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './stores/persist';

export type GeoKind = 'world' | 'country' | 'city';
export interface GeoScope { kind: GeoKind; city: string | null; country: string | null }
type Coords = { lat: number; lng: number } | null;

interface GeoscopeState extends GeoScope {
  coords: Coords;
  accent: string | null;
  resonanceStamp: number;
  setCity(city: string, opts?: { country?: string | null; coords?: Coords; accent?: string | null }): void;
  setCountry(country: string, opts?: { accent?: string | null }): void;
  clearToWorld(): void;
}

export const useGeoscopeStore = create<GeoscopeState>()(
  persist(
    (set, get) => ({
      kind: 'world',
      city: null,
      country: null,
      coords: null,
      accent: null,
      resonanceStamp: 0,
      setCity: (city, opts = {}) =>
        set({
          kind: 'city',
          city,
          country: opts.country !== undefined ? opts.country : get().country,
          coords: opts.coords !== undefined ? opts.coords : get().coords,
          accent: opts.accent !== undefined ? opts.accent : get().accent,
          resonanceStamp: Date.now(),
        }),
      setCountry: (country, opts = {}) =>
        set({ kind: 'country', country, city: null, coords: null, accent: opts.accent !== undefined ? opts.accent : get().accent, resonanceStamp: Date.now() }),
      clearToWorld: () => set({ kind: 'world', city: null, country: null, coords: null, resonanceStamp: Date.now() }),
    }),
    persisted('qu3nzo-geoscope-v1', 0, (s) => ({ kind: s.kind, city: s.city, country: s.country, coords: s.coords, accent: s.accent })),
  ),
);

export function normalisePlace(text: string | null | undefined): string {
  return (text ?? '').trim().toLocaleLowerCase('fr').normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

export function matchesGeoscope(item: { city?: string | null; country?: string | null }, scope: GeoScope): boolean {
  if (scope.kind === 'world') return true;
  if (scope.kind === 'city') return scope.city ? normalisePlace(item.city) === normalisePlace(scope.city) : true;
  return scope.country ? normalisePlace(item.country) === normalisePlace(scope.country) : true;
}

export function inGeoscopeLoose(item: { city?: string | null; country?: string | null }, scope: GeoScope): boolean {
  if (scope.kind === 'world' || (!item.city && !item.country)) return true;
  return matchesGeoscope(item, scope);
}

export function inGeoscopeWithLocation(item: { city?: string | null; country?: string | null; location?: string | null }, scope: GeoScope): boolean {
  if (scope.kind === 'world' || matchesGeoscope(item, scope)) return true;
  const where = normalisePlace(item.location);
  const wanted = normalisePlace(scope.kind === 'city' ? scope.city : scope.country);
  return !!wanted && where.includes(wanted);
}

export function geoscopeLabel(scope: GeoScope): string {
  if (scope.kind === 'city' && scope.city) return scope.city;
  if (scope.kind === 'country' && scope.country) return scope.country;
  return 'Monde entier';
}
