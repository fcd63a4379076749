// The fixed tables of the practice queue: games, regions, modes, map pools,
// server images, rank bands and the integrity checks.

export type GameId = 'cs2' | 'valorant' | 'apex' | 'rocketl' | 'lol';
export type RegionId = 'eu' | 'na' | 'apac';
export type ModeId = 'solo' | 'duo' | 'team5';

export interface GameDef { id: GameId; label: string; emoji: string; colour: string }
export const GAMES: GameDef[] = [
  { id: 'cs2', label: 'Counter-Strike 2', emoji: '🔫', colour: '#f59e0b' },
  { id: 'valorant', label: 'Valorant', emoji: '🎯', colour: '#f43f5e' },
  { id: 'apex', label: 'Apex Legends', emoji: '🪂', colour: '#ef4444' },
  { id: 'rocketl', label: 'Rocket League', emoji: '🚗', colour: '#3b82f6' },
  { id: 'lol', label: 'League of Legends', emoji: '🧙', colour: '#a855f7' },
];
export const GAME_IDS = GAMES.map((g) => g.id);
export const gameOf = (id: string) => GAMES.find((g) => g.id === id) ?? GAMES[0];
export const isGame = (v: unknown): v is GameId => typeof v === 'string' && (GAME_IDS as string[]).includes(v);

export interface RegionDef { id: RegionId; label: string; pingMs: number }
export const REGIONS: RegionDef[] = [
  { id: 'eu', label: 'Europe', pingMs: 18 },
  { id: 'na', label: 'North America', pingMs: 92 },
  { id: 'apac', label: 'Asia-Pacific', pingMs: 180 },
];
export const regionOf = (id: string) => REGIONS.find((r) => r.id === id) ?? REGIONS[0];
export const isRegion = (v: unknown): v is RegionId => typeof v === 'string' && REGIONS.some((r) => r.id === v);

export interface ModeDef { id: ModeId; label: string; partySize: number }
export const MODES: ModeDef[] = [
  { id: 'solo', label: 'Solo', partySize: 1 },
  { id: 'duo', label: 'Duo', partySize: 2 },
  { id: 'team5', label: 'Team · 5', partySize: 5 },
];
export const modeOf = (id: string) => MODES.find((m) => m.id === id) ?? MODES[0];
export const isMode = (v: unknown): v is ModeId => typeof v === 'string' && MODES.some((m) => m.id === v);

export const MAP_POOLS: Record<GameId, string[]> = {
  cs2: ['Mirage', 'Inferno', 'Nuke', 'Ancient', 'Anubis', 'Vertigo', 'Dust 2'],
  valorant: ['Bind', 'Haven', 'Split', 'Ascent', 'Icebox', 'Breeze', 'Fracture'],
  apex: ["World's Edge", 'Olympus', 'Storm Point', 'Broken Moon'],
  rocketl: ['DFH Stadium', 'Mannfield', 'Champions Field', 'Wasteland'],
  lol: ["Summoner's Rift"],
};
export const VETO_GAMES: GameId[] = ['cs2', 'valorant'];

export const SERVER_IMAGES: Record<GameId, { image: string; label: string }> = {
  cs2: { image: 'joedwards32/cs2:latest', label: 'CS2 Dedicated' },
  valorant: { image: 'qu3nzo/valorant-private:latest', label: 'Valorant Private (custom)' },
  apex: { image: 'qu3nzo/apex-lan:latest', label: 'Apex LAN Bridge' },
  rocketl: { image: 'qu3nzo/rocketleague-srv:latest', label: 'Rocket League Match Server' },
  lol: { image: 'qu3nzo/lol-tournament:latest', label: 'LoL Tournament Realm' },
};

export interface BandDef { id: string; min: number; label: string; colour: string }
export const BANDS: BandDef[] = [
  { id: 'iron', min: 0, label: 'Iron', colour: '#6b7280' },
  { id: 'bronze', min: 1000, label: 'Bronze', colour: '#b45309' },
  { id: 'silver', min: 1300, label: 'Silver', colour: '#9ca3af' },
  { id: 'gold', min: 1500, label: 'Gold', colour: '#eab308' },
  { id: 'platinum', min: 1700, label: 'Platinum', colour: '#22d3ee' },
  { id: 'diamond', min: 1900, label: 'Diamond', colour: '#60a5fa' },
  { id: 'master', min: 2100, label: 'Master', colour: '#a855f7' },
  { id: 'gm', min: 2300, label: 'Grandmaster', colour: '#f43f5e' },
  { id: 'challenger', min: 2500, label: 'Challenger', colour: '#facc15' },
];
/** The highest band whose lower bound the rating reaches. */
export function bandOf(rating: number): BandDef {
  let out = BANDS[0];
  for (const b of BANDS) if (rating >= b.min) out = b;
  return out;
}

export type CheckId = 'hwid' | 'secure_boot' | 'kernel_mode' | 'process_scan' | 'overlay_check' | 'vm_detect';
export const CHECKS: { id: CheckId; label: string; description: string }[] = [
  { id: 'hwid', label: 'Hardware ID', description: 'Empreinte matérielle stable de cet appareil.' },
  { id: 'secure_boot', label: 'Secure Boot', description: 'Démarrage sécurisé actif au niveau du firmware.' },
  { id: 'kernel_mode', label: 'Kernel Driver', description: 'Pilote de protection chargé en mode noyau.' },
  { id: 'process_scan', label: 'Process Scan', description: 'Recherche de signatures connues dans les processus.' },
  { id: 'overlay_check', label: 'Overlay Tiers', description: 'Overlays tiers autorisés uniquement.' },
  { id: 'vm_detect', label: 'VM Detect', description: 'Aucune machine virtuelle ni émulateur détecté.' },
];

export const GAMER_TAGS = [
  'Phoenix_07', 'Zenith.AC', 'NightOwl', 'Kr4ken', 'LunaByte', 'Vortex99', 'SilentFox', 'Maverick_FR', 'Nebula.gg', 'Ghost_Line',
  'Rapt0r', 'PixelQueen', 'IronWill', 'Echo.Zero', 'Blaze_42', 'Shadowstep', 'Cobalt', 'Tempest_X', 'Nova.Prime', 'Grimlock',
  'Wisp', 'Falcon_Eye', 'Hexa', 'Onyx.TV', 'Drift_King', 'Sakura_9', 'Titanium',
];
