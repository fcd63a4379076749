import { Placeholder } from '../../shell/layout/Placeholder';

export function GameStats() {
  return <Placeholder title="GameStats" />;
}
