export { GameStats } from '../stats/GameStats';
