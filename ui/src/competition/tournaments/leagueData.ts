// Fixed tables of the leagues screen: city tournament cities and formats.
export const CITIES = [
  { id: 'paris', name: 'Paris', country: 'France', flag: '🇫🇷', lat: 48.86, lng: 2.35 },
  { id: 'berlin', name: 'Berlin', country: 'Allemagne', flag: '🇩🇪', lat: 52.52, lng: 13.4 },
  { id: 'tokyo', name: 'Tokyo', country: 'Japon', flag: '🇯🇵', lat: 35.68, lng: 139.69 },
  { id: 'ny', name: 'New York', country: 'USA', flag: '🇺🇸', lat: 40.71, lng: -74.01 },
  { id: 'sp', name: 'São Paulo', country: 'Brésil', flag: '🇧🇷', lat: -23.55, lng: -46.63 },
  { id: 'seoul', name: 'Séoul', country: 'Corée', flag: '🇰🇷', lat: 37.57, lng: 126.98 },
  { id: 'mtl', name: 'Montréal', country: 'Canada', flag: '🇨🇦', lat: 45.5, lng: -73.57 },
  { id: 'syd', name: 'Sydney', country: 'Australie', flag: '🇦🇺', lat: -33.87, lng: 151.21 },
  { id: 'mum', name: 'Mumbai', country: 'Inde', flag: '🇮🇳', lat: 19.08, lng: 72.88 },
  { id: 'lon', name: 'Londres', country: 'UK', flag: '🇬🇧', lat: 51.51, lng: -0.13 },
] as const;
export const cityOf = (id: string) => CITIES.find((c) => c.id === id);

export const LEAGUE_FORMATS = [
  { id: 'bo1-singleelim', label: 'Bo1 · Single elim' },
  { id: 'bo3-doubleelim', label: 'Bo3 · Double elim' },
  { id: 'roundrobin', label: 'Round Robin' },
] as const;
export const LEAGUE_SLOTS = [8, 16, 32, 64, 128];
