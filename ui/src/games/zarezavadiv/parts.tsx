// What the club manager's tabs share: the props each is handed and the
// position badge of a player.
import type { KopaMyClub } from '../api';

/** What every tab is handed: the club, a way to reload it, and the error line. */
export interface TabProps {
  leagueId: number;
  data: KopaMyClub;
  reload: () => Promise<void>;
  onError: (text: string) => void;
  /** False once the manager has closed: late answers are dropped. */
  isOpen: () => boolean;
}

export function PositionBadge({ position }: { position: string }) {
  return <span className={`qzn-kopa-pos qzn-kopa-pos-${position}`}>{position}</span>;
}
