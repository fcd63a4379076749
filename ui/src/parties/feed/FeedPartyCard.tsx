// An active party's card between the feed's posts: its status, title, code,
// kind, group, host, place and seats; it opens the party.
import { useTranslation } from 'react-i18next';
import { Avatar, resolveAvatarUrl } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import type { GroupParty } from '../api';

const PARTY_TYPES: Record<string, string> = { community: 'Communautaire', share: 'Partage écran', dedicated: 'Serveur dédié', dedicated_local: 'Serveur local', matchmaking: 'Matchmaking', tournament: 'Tournoi' };

export function FeedPartyCard({ party: r }: { party: GroupParty }) {
  const nav = useNavigationStore((st) => st.actions);
  const { t } = useTranslation();
  const cap = r.capacity ?? 0;
  return (
    <button type="button" className="qzn-feed-card" data-card="activeparty" onClick={() => nav.requestOpenParty(String(r.id))}>
      <i className={`qzn-status-dot ${r.status}`} aria-hidden />
      <span><strong>{r.title}</strong> <code>{r.public_code}</code>
        <small>{PARTY_TYPES[r.party_type] ? t(`feedCards.partyTypes.${r.party_type}`, PARTY_TYPES[r.party_type]) : r.party_type} · {r.group_name || r.game_group_name} · {t('feedCards.host', 'Host')} <Avatar src={resolveAvatarUrl(r.host_avatar_url || null)} name={r.host_pseudo} size="xs" /> {r.host_nickname || r.host_pseudo} · {r.location_city || r.location_country} · {r.current_count}/{cap > 0 ? cap : '∞'}</small>
      </span>
    </button>
  );
}
