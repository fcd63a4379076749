export { MiniGamesHub } from '../hub/MiniGamesHub';
