// The bomb maze's five maps, in the order the lobby offers them, with the two
// floor colours of each one's checkerboard.
export interface Biome { id: string; emoji: string; floors: readonly [string, string] }

export const BIOMES: readonly Biome[] = [
  { id: 'classic', emoji: '🧱', floors: ['#3b7a3a', '#468a43'] },
  { id: 'volcan', emoji: '🌋', floors: ['#5b2c22', '#6e3628'] },
  { id: 'banquise', emoji: '🧊', floors: ['#d4ecf7', '#bcdff0'] },
  { id: 'foret', emoji: '🌲', floors: ['#2c5a28', '#356a30'] },
  { id: 'desert', emoji: '🏜️', floors: ['#e3c47f', '#d4b26a'] },
];

export const biomeOf = (id: string | undefined): Biome => BIOMES.find((b) => b.id === id) ?? BIOMES[0];
