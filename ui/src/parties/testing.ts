// Whole records of the parties' replies for the screens' tests: the bridge
// double answers what the back end would, every key present, so the strict
// decoders read them; a test names only the fields it looks at.
import type { GroupParty, InviteCandidate, MemberRank, PartyChannel, PartyFlagsDto, PartyInvitation, PartyMemberEntry, PartyRoleMember } from '../generated/parties.records';

type Over<T> = { [K in keyof T]?: unknown };

const PARTY: GroupParty = {
  id: 1, group_id: 'G1', party_type: 'community', host_user_id: 1, host_pseudo: '', host_nickname: null, host_username_style: null, host_avatar_url: null,
  title: '', game_slug: null, status: 'open', capacity: null, connection_info: null, current_count: 0, created_at: '2026-01-01T00:00:00Z',
  description: null, admin_user_ids: null, rcon_config_id: null, docker_container_id: null, mm_queue_id: null, tournament_id: null,
  visibility: 'group', public_code: '', location_country: null, location_city: null, location_latitude: null, location_longitude: null,
  group_name: null, group_icon_url: null, group_banner_url: null, group_kind: null, game_group_icon_url: null, game_group_name: null,
  join_code: null, join_password: null,
};

export const partyRecord = (over: Over<GroupParty> = {}) => ({ ...PARTY, ...over });
/** A decoded party record, as a screen is given it. */
export const groupParty = (over: Partial<GroupParty> = {}): GroupParty => ({ ...PARTY, ...over });

export const memberRecord = (over: Over<PartyMemberEntry> = {}) => ({
  user_id: 1, pseudo: '', nickname: null, username_style: null, avatar_url: null, is_host: false, is_admin: false, joined_at: '2026-01-01T00:00:00Z', ...over,
});

export const invitationRecord = (over: Over<PartyInvitation> = {}) => ({
  id: 1, party_id: 1, party_title: '', party_code: '', from_user_id: 1, from_pseudo: '', to_user_id: 1, status: 'pending', created_at: '2026-01-01T00:00:00Z', ...over,
});

export const candidateRecord = (over: Over<InviteCandidate> = {}) => ({
  user_id: 1, pseudo: '', nickname: null, avatar_url: null, already_invited: false, ...over,
});

export const channelRecord = (over: Over<PartyChannel> = {}) => ({
  id: 1, party_id: 1, name: '', position: 0, is_default: false, created_at: '2026-01-01T00:00:00Z', kind: 'text', category_id: null, emoji: null, color: null, ...over,
});

export const rankRecord = (over: Over<MemberRank> = {}) => ({
  id: 1, party_id: 1, user_id: 1, rank: 'member', custom_label: null, assigned_by: 1, assigned_at: '2026-01-01T00:00:00Z', ...over,
});

export const roleMemberRecord = (over: Over<PartyRoleMember> = {}) => ({ party_id: 1, user_id: 1, role_id: 1, pseudo: '', ...over });

/** A group's party switches: every one on unless given. */
export const partyFlags = (o: Partial<PartyFlagsDto> = {}): PartyFlagsDto => ({
  community: true, share: true, dedicated: true, dedicatedLocal: true, matchmaking: true, tournament: true, stats: true, ...o,
});

/** French texts, a bridge double and `user` (7 unless named) signed in,
 *  each module read afresh (the tests reset the modules between cases). */
export async function signedInBridge(user = { id: '7', displayName: 'me', nickname: 'Me' }) {
  const { initI18n } = await import('../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user, status: 'connected', hydrated: true });
  return b;
}
