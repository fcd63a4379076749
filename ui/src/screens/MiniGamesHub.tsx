import { Placeholder } from './Placeholder';

export function MiniGamesHub() {
  return <Placeholder title="MiniGamesHub" />;
}
