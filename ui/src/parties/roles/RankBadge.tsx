// A member's rank next to the name, in the server panels.
import { rankText, type MemberRank } from './logic';
import './roles.css';

export function RankBadge({ rank }: { rank: Pick<MemberRank, 'rank' | 'customLabel'> | null | undefined }) {
  if (!rank?.rank) return null;
  return (
    <span className={`qzn-party-rank qzn-party-rank-${rank.rank}`} title="Rang Quènzo (membre de la party)" data-testid="party-rank-badge">
      {rankText(rank)}
    </span>
  );
}
