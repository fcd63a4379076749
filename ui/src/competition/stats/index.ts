// The game statistics screen and the sections group and scope pages reuse.
export { GameStats, GameIconView } from './GameStats';
export { GameMeLeaderboard } from './GameMeLeaderboard';
export { ScopeCs2Section, ScopeGameServersSection, ScopePalworldSection } from './ScopeSections';
export { isCs2Game, isMinecraftGame, isPalworldGame } from './gameStats';
export { TeamMatchHistory } from './TeamMatchHistory';
