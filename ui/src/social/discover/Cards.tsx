// The cards of the discover panel: a player to follow and a group to join.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar, flagEmoji, resolveAvatarUrl, resolveGroupIconUrl } from '../../shell/kit';
import { useProfilesStore } from '../stores/profiles';
import { MY_GROUP_BADGE, RELATION_BADGES, shortCount, type DiscoveredGroup, type DiscoveredUser, type Relation } from './logic';

const avatarStatus = (s: string) => (s === 'offline' ? 'offline' : s === 'dnd' ? 'dnd' : s === 'idle' ? 'away' : 'online');

/** A button that names its second action while hovered ("Suivi" → "Ne plus suivre"). */
function MarkButton({ on, label, onLabel, hoverLabel, busy, onClick, testId }: {
  on: boolean; label: string; onLabel: string; hoverLabel: string | null; busy: boolean; onClick: () => void; testId: string;
}) {
  const [hover, setHover] = useState(false);
  const shown = on ? (hover && hoverLabel ? hoverLabel : onLabel) : label;
  return (
    <button type="button" className={`qzn-discover-mark${on ? ' on' : ''}`} data-testid={testId} data-on={on} disabled={busy || (on && !hoverLabel)}
      onMouseEnter={() => setHover(true)} onMouseLeave={() => setHover(false)} onFocus={() => setHover(true)} onBlur={() => setHover(false)} onClick={onClick}>
      {shown}
    </button>
  );
}

export function UserCard({ user, relation, followed, busy, onToggle }: { user: DiscoveredUser; relation: Relation; followed: boolean; busy: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  const badge = relation ? RELATION_BADGES[relation] : null;
  const place = [user.city, user.country].filter(Boolean).join(', ');
  const avatar = resolveAvatarUrl(user.avatarUrl);
  const banner = resolveAvatarUrl(user.bannerUrl);
  return (
    <li className="qzn-discover-card" data-testid="discover-user" data-user-id={user.userId} data-relation={relation ?? ''} style={badge ? { borderLeftColor: badge.colour } : undefined}>
      <div className="qzn-discover-banner" style={banner ? { backgroundImage: `url("${banner}")` } : undefined} />
      <div className="qzn-discover-card-head">
        <button type="button" className="qzn-discover-avatar" aria-label={t('discover.openProfile', 'Voir le profil de {{name}}', { name: user.pseudo })}
          onClick={() => useProfilesStore.getState().actions.openModal(user.userId)}>
          <Avatar src={avatar ?? undefined} name={user.pseudo} size="lg" status={avatarStatus(user.status)} />
        </button>
        <div className="qzn-discover-card-title">
          <strong>{user.pseudo}</strong>
          {badge && (
            <span className="qzn-discover-badge" style={{ background: badge.colour }} title={badge.legend} data-testid="discover-relation">
              {badge.label}
            </span>
          )}
          {place && (
            <small>
              {user.countryCode ? `${flagEmoji(user.countryCode)} ` : ''}
              {place}
            </small>
          )}
        </div>
      </div>
      <small className="qzn-discover-counts">
        {t('discover.friendsCount', '{{n}} amis', { n: shortCount(user.friends) })} · {t('discover.followersCount', '{{n}} abonnés', { n: shortCount(user.followers) })}
      </small>
      {user.tags.length > 0 && (
        <div className="qzn-discover-tags">
          {user.tags.map((tag) => (
            <span key={tag}>#{tag}</span>
          ))}
        </div>
      )}
      <MarkButton on={followed} label={t('discover.follow', 'Suivre')} onLabel={t('discover.followed', 'Suivi')} hoverLabel={t('discover.unfollow', 'Ne plus suivre')} busy={busy} onClick={onToggle} testId="discover-follow" />
    </li>
  );
}

export function GroupCard({ group, mine, joined, busy, onJoin }: { group: DiscoveredGroup; mine: boolean; joined: boolean; busy: boolean; onJoin: () => void }) {
  const { t } = useTranslation();
  const icon = resolveGroupIconUrl(group.iconUrl);
  return (
    <li className="qzn-discover-card" data-testid="discover-group" data-group-id={group.groupId} style={mine ? { borderLeftColor: MY_GROUP_BADGE.colour } : undefined}>
      <div className="qzn-discover-card-head">
        <Avatar src={icon ?? undefined} name={group.name} size="lg" />
        <div className="qzn-discover-card-title">
          <strong>{group.name}</strong>
          {mine && (
            <span className="qzn-discover-badge" style={{ background: MY_GROUP_BADGE.colour }} data-testid="discover-relation">
              {t('discover.myGroup', 'Mon groupe')}
            </span>
          )}
          <small>
            {t('discover.members', '{{n}} membres', { n: shortCount(group.members) })} · {t('discover.online', '{{n}} en ligne', { n: shortCount(group.online) })} · {group.category}
          </small>
        </div>
      </div>
      {group.description && <p className="qzn-discover-about">{group.description}</p>}
      {group.tags.length > 0 && (
        <div className="qzn-discover-tags">
          {group.tags.map((tag) => (
            <span key={tag}>#{tag}</span>
          ))}
        </div>
      )}
      <MarkButton on={joined || mine} label={t('discover.join', 'Rejoindre')} onLabel={t('discover.joined', 'Rejoint')} hoverLabel={null} busy={busy} onClick={onJoin} testId="discover-join" />
    </li>
  );
}
