// Built-in coordinates of the cities the community lives in, by normalised
// name (lower case, French accents folded), and their French regions.
export const normaliseCity = (s: string) => s.trim().toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[-']/g, '_');

const key = (s: string) => normaliseCity(s).replace(/\s+/g, ' ').replace(/ /g, '_');

const ROWS: [string, number, number][] = [
  ['Paris', 48.8566, 2.3522], ['Marseille', 43.2965, 5.3698], ['Lyon', 45.764, 4.8357], ['Toulouse', 43.6047, 1.4442],
  ['Nice', 43.7102, 7.262], ['Nantes', 47.2184, -1.5536], ['Strasbourg', 48.5734, 7.7521], ['Montpellier', 43.6108, 3.8767],
  ['Bordeaux', 44.8378, -0.5792], ['Lille', 50.6292, 3.0573], ['Rennes', 48.1173, -1.6778], ['Reims', 49.2583, 4.0317],
  ['Le Havre', 49.4944, 0.1079], ['Saint-Étienne', 45.4397, 4.3872], ['Toulon', 43.1242, 5.928], ['Grenoble', 45.1885, 5.7245],
  ['Dijon', 47.322, 5.0415], ['Angers', 47.4784, -0.5632], ['Nîmes', 43.8367, 4.3601], ['Clermont-Ferrand', 45.7772, 3.087],
  ['Le Mans', 48.0061, 0.1996], ['Aix-en-Provence', 43.5297, 5.4474], ['Brest', 48.3904, -4.4861], ['Tours', 47.3941, 0.6848],
  ['Amiens', 49.8941, 2.2958], ['Limoges', 45.8336, 1.2611], ['Perpignan', 42.6887, 2.8948], ['Metz', 49.1193, 6.1757],
  ['Besançon', 47.2378, 6.0241], ['Orléans', 47.9029, 1.9093], ['Rouen', 49.4432, 1.0999], ['Caen', 49.1829, -0.3707],
  ['Nancy', 48.6921, 6.1844], ['Avignon', 43.9493, 4.8055], ['Poitiers', 46.5802, 0.3404], ['Pau', 43.2951, -0.3708],
  ['La Rochelle', 46.1603, -1.1511], ['Calais', 50.9513, 1.8587], ['Cannes', 43.5528, 7.0174], ['Ajaccio', 41.9192, 8.7386],
  ['Bruxelles', 50.8503, 4.3517], ['Brussels', 50.8503, 4.3517], ['Liège', 50.6326, 5.5797], ['Genève', 46.2044, 6.1432],
  ['Geneva', 46.2044, 6.1432], ['Lausanne', 46.5197, 6.6323], ['Zurich', 47.3769, 8.5417], ['Montréal', 45.5017, -73.5673],
  ['Montreal', 45.5017, -73.5673], ['Québec', 46.8139, -71.208], ['Casablanca', 33.5731, -7.5898], ['Rabat', 34.0209, -6.8416],
  ['Marrakech', 31.6295, -7.9811], ['Alger', 36.7538, 3.0588], ['Algiers', 36.7538, 3.0588], ['Oran', 35.6971, -0.6308],
  ['Tunis', 36.8065, 10.1815], ['Dakar', 14.7167, -17.4677], ['Abidjan', 5.36, -4.0083], ['London', 51.5074, -0.1278],
  ['Londres', 51.5074, -0.1278], ['Berlin', 52.52, 13.405], ['Madrid', 40.4168, -3.7038], ['Barcelona', 41.3851, 2.1734],
  ['Barcelone', 41.3851, 2.1734], ['Rome', 41.9028, 12.4964], ['Milan', 45.4642, 9.19], ['Amsterdam', 52.3676, 4.9041],
  ['Lisbonne', 38.7223, -9.1393], ['Lisbon', 38.7223, -9.1393], ['New York', 40.7128, -74.006], ['Los Angeles', 34.0522, -118.2437],
  ['Tokyo', 35.6762, 139.6503], ['Séoul', 37.5665, 126.978], ['Seoul', 37.5665, 126.978], ['Sydney', -33.8688, 151.2093],
  ['São Paulo', -23.5505, -46.6333], ['Mexico', 19.4326, -99.1332], ['Toronto', 43.6532, -79.3832], ['Dubai', 25.2048, 55.2708],
];

export const CITY_COORDS: ReadonlyMap<string, { lat: number; lng: number }> = new Map(ROWS.map(([n, lat, lng]) => [key(n), { lat, lng }]));
export const CITY_NAMES: readonly string[] = [...new Set(ROWS.map(([n]) => n))];

export function cityCoords(name: string): { lat: number; lng: number } | null {
  return CITY_COORDS.get(key(name)) ?? null;
}

const REGIONS: [string, string][] = [
  ['Paris', 'Île-de-France'], ['Lille', 'Hauts-de-France'], ['Amiens', 'Hauts-de-France'], ['Calais', 'Hauts-de-France'],
  ['Marseille', "Provence-Alpes-Côte d'Azur"], ['Nice', "Provence-Alpes-Côte d'Azur"], ['Toulon', "Provence-Alpes-Côte d'Azur"],
  ['Aix-en-Provence', "Provence-Alpes-Côte d'Azur"], ['Avignon', "Provence-Alpes-Côte d'Azur"], ['Cannes', "Provence-Alpes-Côte d'Azur"],
  ['Lyon', 'Auvergne-Rhône-Alpes'], ['Grenoble', 'Auvergne-Rhône-Alpes'], ['Saint-Étienne', 'Auvergne-Rhône-Alpes'], ['Clermont-Ferrand', 'Auvergne-Rhône-Alpes'],
  ['Toulouse', 'Occitanie'], ['Montpellier', 'Occitanie'], ['Nîmes', 'Occitanie'], ['Perpignan', 'Occitanie'],
  ['Bordeaux', 'Nouvelle-Aquitaine'], ['Limoges', 'Nouvelle-Aquitaine'], ['Poitiers', 'Nouvelle-Aquitaine'], ['Pau', 'Nouvelle-Aquitaine'], ['La Rochelle', 'Nouvelle-Aquitaine'],
  ['Nantes', 'Pays de la Loire'], ['Angers', 'Pays de la Loire'], ['Le Mans', 'Pays de la Loire'], ['Rennes', 'Bretagne'], ['Brest', 'Bretagne'],
  ['Strasbourg', 'Grand Est'], ['Reims', 'Grand Est'], ['Metz', 'Grand Est'], ['Nancy', 'Grand Est'], ['Dijon', 'Bourgogne-Franche-Comté'], ['Besançon', 'Bourgogne-Franche-Comté'],
  ['Tours', 'Centre-Val de Loire'], ['Orléans', 'Centre-Val de Loire'], ['Rouen', 'Normandie'], ['Caen', 'Normandie'], ['Le Havre', 'Normandie'], ['Ajaccio', 'Corse'],
  ['Bruxelles', 'Région de Bruxelles-Capitale'], ['Genève', 'Canton de Genève'], ['Montréal', 'Québec'], ['Casablanca', 'Casablanca-Settat'], ['Alger', "Wilaya d'Alger"],
];
const REGION_BY_CITY = new Map(REGIONS.map(([c, r]) => [key(c), r]));
export const regionOf = (city: string) => REGION_BY_CITY.get(key(city)) ?? null;
