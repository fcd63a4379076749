// Whether another user's profile sections may be shown, from the relation.
import type { RelationView } from '../../generated/social.records';
import { tr } from '../../shell/i18n/tr';

export interface Relation {
  isSelf: boolean;
  friendStatus: 'none' | 'pending_out' | 'pending_in' | 'accepted' | 'blocked';
  isFollowing: boolean;
  isFollowedBy: boolean;
  followersCount: number;
  followingCount: number;
  profileVisibility: 'public' | 'friends' | 'private';
  showOnlineStatus: boolean;
  allowViewContent: boolean;
}

const STATUSES = ['none', 'pending_out', 'pending_in', 'accepted', 'blocked'] as const;
const VISIBILITIES = ['public', 'friends', 'private'] as const;
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

/** The back end's relation record. Its keys are camelCase, unlike the row
 *  records; the snake_case spelling is read too for older clients' caches. */
export function relationFromRow(given: RelationView | Record<string, unknown> | null | undefined): Relation | null {
  if (!given || typeof given !== 'object') return null;
  const row = given as Record<string, unknown>;
  const pick = <T extends string>(v: unknown, allowed: readonly T[], fallback: T) => (allowed.includes(v as T) ? (v as T) : fallback);
  const get = (camel: string, snake: string) => (camel in row ? row[camel] : row[snake]);
  return {
    isSelf: get('isSelf', 'is_self') === true,
    friendStatus: pick(get('friendStatus', 'friend_status'), STATUSES, 'none'),
    isFollowing: get('isFollowing', 'is_following') === true,
    isFollowedBy: get('isFollowedBy', 'is_followed_by') === true,
    followersCount: count(get('followersCount', 'followers_count')),
    followingCount: count(get('followingCount', 'following_count')),
    profileVisibility: pick(get('profileVisibility', 'profile_visibility'), VISIBILITIES, 'public'),
    showOnlineStatus: get('showOnlineStatus', 'show_online_status') !== false,
    allowViewContent: get('allowViewContent', 'allow_view_content') === true,
  };
}

export interface Gate { title: string; message: string }

/** Nothing when the sections show; else the notice that replaces them. */
export function contentGate(isSelf: boolean, relation: Relation | null, name: string): Gate | null {
  if (isSelf || relation?.allowViewContent) return null;
  const hidden = tr('profilePanel.gate.hidden', '{{name}} a choisi de ne pas partager ce contenu publiquement.', { name });
  if (relation?.friendStatus === 'blocked') return { title: tr('profilePanel.gate.blocked', 'Relation bloquée'), message: tr('profilePanel.gate.blockedText', 'Tu ne peux pas voir le contenu de {{name}}.', { name }) };
  if (relation?.profileVisibility === 'private') return { title: tr('profilePanel.gate.private', 'Profil privé'), message: hidden };
  return { title: tr('profilePanel.gate.friendsOnly', 'Profil réservé aux amis'), message: hidden };
}
