// The library of mini-games, in the order the hub shows them, and the gems
// they carry: a 1-v-1 duel moves its stake, the daily first of a solo
// leaderboard earns its reward (both granted by the back end).
export type GameCategory = 'single' | 'multi' | 'party';

export interface CatalogueEntry {
  id: string;
  title: string;
  category: GameCategory;
  minPlayers: number;
  maxPlayers: number;
  emoji: string;
  gradient: string;
  status: 'available' | 'soon';
  tagline: string;
  /** A 1-v-1 network duel. */
  online: boolean;
  /** A room-based party game. */
  onlineParty: boolean;
}

export const DUEL_STAKE = 10;
export const SOLO_DAILY_GEMS = 5;

const g = (a: string, b: string) => `linear-gradient(135deg, ${a}, ${b})`;
type Row = [id: string, title: string, emoji: string, gradient: string, tagline: string, min?: number, max?: number];

const solo: Row[] = [
  ['snake', 'Snake', '🐍', g('#1f9d55', '#0b5d3b'), 'Mange, grandis, ne te mords pas la queue.'],
  ['tetris', 'Tetris', '🧱', g('#6b46c1', '#2b1a66'), 'Empile les pièces, efface les lignes.'],
  ['2048', '2048', '🔢', g('#ed8936', '#9c4221'), 'Fusionne les tuiles jusqu’à 2048.'],
  ['sudoku', 'Sudoku', '🧩', g('#3182ce', '#1a365d'), 'Une grille, neuf chiffres, zéro doublon.'],
  ['minesweeper', 'Démineur', '💣', g('#718096', '#2d3748'), 'Dévoile les cases sans toucher une mine.'],
  ['solitaire', 'Solitaire', '🃏', g('#2f855a', '#1c4532'), 'Le Klondike classique, carte par carte.'],
  ['memory', 'Memory', '🧠', g('#d53f8c', '#702459'), 'Retrouve les paires en un minimum de coups.'],
  ['pong-solo', 'Pong Solo', '🏓', g('#00b5d8', '#065666'), 'Bats l’ordinateur en 13 points.'],
  ['breakout', 'Breakout', '🧨', g('#e53e3e', '#742a2a'), 'Casse toutes les briques du mur.'],
  ['flappy', 'Flappy', '🐤', g('#ecc94b', '#975a16'), 'Passe entre les tuyaux, un battement à la fois.'],
];
const duels: Row[] = [
  ['pong', 'Pong en ligne', '🏓', g('#0bc5ea', '#2c5282'), 'Le Pong classique contre un vrai adversaire.'],
  ['air-hockey', 'Air Hockey', '🥅', g('#4299e1', '#1a202c'), 'Frappe le palet, défends ton but.'],
  ['tictactoe', 'Tic-Tac-Toe', '❌', g('#f56565', '#553c9a'), 'Trois en ligne, et la manche est à toi.'],
  ['battleship', 'Bataille navale', '🚢', g('#2b6cb0', '#1a365d'), 'Trouve et coule la flotte adverse.'],
  ['checkers', 'Dames', '⚫', g('#c53030', '#1a202c'), 'Prises obligatoires, rafles et dames.'],
  ['reversi', 'Reversi', '⚪', g('#38a169', '#1a202c'), 'Encadre et retourne les pions adverses.'],
];
const party: Row[] = [
  ['quiztime', 'Quiz Time', '❓', g('#805ad5', '#d53f8c'), 'Un duel de culture générale ou sur tes thèmes.', 2, 2],
  ['drawrace', 'Drawing Race', '🎨', g('#ed64a6', '#dd6b20'), 'Dessine, devine, sois le plus rapide.', 3, 8],
  ['bombix', 'Bombix', '💥', g('#dd6b20', '#742a2a'), 'Pose tes bombes, reste le dernier debout.', 2, 9],
  ['zarezavadiv', 'ZareZavadiv', '🏆', g('#d69e2e', '#22543d'), 'Foot manager en ligne · ligues & saisons', 2, 20],
  ['tac2d', 'Tac2D', '🔫', g('#4a5568', '#171923'), 'Escarmouches tactiques vues de dessus.', 2, 10],
  ['nitro', 'Nitro', '🏎️', g('#e53e3e', '#1a202c'), 'Course d’arcade à plusieurs, nitro à fond.', 2, 16],
  ['kermesse', 'Kermesse', '🎪', g('#f6ad55', '#c53030'), 'Une fête foraine de mini-épreuves.', 2, 8],
  ['rush', 'Rush', '⚡', g('#ecc94b', '#2c5282'), 'Des épreuves éclair, le plus vif gagne.', 2, 12],
];

const entry = (category: GameCategory, [id, title, emoji, gradient, tagline, min, max]: Row): CatalogueEntry => ({
  id,
  title,
  category,
  minPlayers: min ?? (category === 'single' ? 1 : 2),
  maxPlayers: max ?? (category === 'single' ? 1 : 2),
  emoji,
  gradient,
  status: 'available',
  tagline,
  online: category === 'multi' || id === 'quiztime',
  onlineParty: category === 'party' && id !== 'quiztime',
});

export const CATALOGUE: readonly CatalogueEntry[] = [
  ...solo.map((r) => entry('single', r)),
  ...duels.map((r) => entry('multi', r)),
  ...party.map((r) => entry('party', r)),
];

const byId = new Map(CATALOGUE.map((e) => [e.id, e]));

/** The catalogue entry of a game id, or undefined. */
export function gameById(id: string): CatalogueEntry | undefined {
  return byId.get(id);
}

export const gamesOf = (category: GameCategory) => CATALOGUE.filter((e) => e.category === category);
