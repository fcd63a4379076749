// A member's rank next to the name, in the server panels.
import { rankText, type MemberRank } from './logic';
import './roles.css';
import { useTranslation } from 'react-i18next';

export function RankBadge({ rank }: { rank: Pick<MemberRank, 'rank' | 'customLabel'> | null | undefined }) {
  const { t } = useTranslation();
  if (!rank?.rank) return null;
  return (
    <span className={`qzn-party-rank qzn-party-rank-${rank.rank}`} title={t('partyPerms.rank.title', 'Rang Quènzo (membre de la party)')} data-testid="party-rank-badge">
      <bdi>{rankText(rank)}</bdi>
    </span>
  );
}
