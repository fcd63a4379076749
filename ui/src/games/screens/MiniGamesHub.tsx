import { Placeholder } from '../../shell/layout/Placeholder';

export function MiniGamesHub() {
  return <Placeholder title="MiniGamesHub" />;
}
