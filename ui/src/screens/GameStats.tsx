import { Placeholder } from './Placeholder';

export function GameStats() {
  return <Placeholder title="GameStats" />;
}
