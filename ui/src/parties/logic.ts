// Pure rules of the party screens: the party record as the screens read it,
// the six kinds and their creation rules, the browser's filters, the join
// box, the creation dialog's checks, the member column's grouping, the
// permission bits and the tournament bracket.
import type { BracketMatch, GroupParty, PartyFlagsDto, PartyInvitation, PartyMemberEntry, PartyRole as PartyRoleRecord, PartyRoleMember, TransferOffer as TransferOfferRecord } from '../generated/parties.records';
import { tr } from '../shell/i18n/tr';

export type PartyType = 'community' | 'share' | 'dedicated' | 'dedicated_local' | 'matchmaking' | 'tournament';
export type PartyStatus = 'open' | 'full' | 'closed' | 'ended';

export interface Party {
  id: number;
  title: string;
  description: string | null;
  partyType: PartyType;
  status: PartyStatus;
  visibility: 'group' | 'public';
  capacity: number | null;
  currentCount: number;
  publicCode: string;
  gameSlug: string | null;
  groupId: string;
  groupName: string | null;
  groupIconUrl: string | null;
  gameGroupName: string | null;
  gameGroupIconUrl: string | null;
  hostUserId: string;
  hostPseudo: string;
  hostNickname: string | null;
  hostAvatarUrl: string | null;
  hostUsernameStyle: string | null;
  adminUserIds: string | null;
  connectionInfo: string | null;
  rconConfigId: number | null;
}

const TYPES: readonly PartyType[] = ['community', 'share', 'dedicated', 'dedicated_local', 'matchmaking', 'tournament'];
const STATUSES: readonly PartyStatus[] = ['open', 'full', 'closed', 'ended'];

/** The party as the screens read it: the decoded record in camel case, its
 *  kind, status and visibility narrowed to the values the screens know (an
 *  unknown kind reads as a community party, an unknown status as open) and
 *  the host's id as the text the session's user id is compared with. */
export function partyFromRow(r: GroupParty): Party {
  const type = r.party_type as PartyType;
  const status = r.status as PartyStatus;
  return {
    id: r.id,
    title: r.title,
    description: r.description,
    partyType: TYPES.includes(type) ? type : 'community',
    status: STATUSES.includes(status) ? status : 'open',
    visibility: r.visibility === 'public' ? 'public' : 'group',
    capacity: r.capacity,
    currentCount: r.current_count,
    publicCode: r.public_code,
    gameSlug: r.game_slug,
    groupId: r.group_id,
    groupName: r.group_name,
    groupIconUrl: r.group_icon_url,
    gameGroupName: r.game_group_name,
    gameGroupIconUrl: r.game_group_icon_url,
    hostUserId: String(r.host_user_id),
    hostPseudo: r.host_pseudo,
    hostNickname: r.host_nickname,
    hostAvatarUrl: r.host_avatar_url,
    hostUsernameStyle: r.host_username_style,
    adminUserIds: r.admin_user_ids,
    connectionInfo: r.connection_info,
    rconConfigId: r.rcon_config_id,
  };
}

export const partiesFromRows = (rows: readonly GroupParty[]): Party[] => rows.map(partyFromRow);

// ---- kinds ------------------------------------------------------------------

export interface PartyKind {
  type: PartyType;
  label: string;
  description: string;
  hint: string;
  icon: string;
  flag: FlagKey;
  needsAddress?: boolean;
  needsGame?: boolean;
  adminOnly?: boolean;
}

export const PARTY_KINDS: readonly PartyKind[] = [
  { type: 'community', label: 'Communautaire', icon: '🎉', flag: 'community', description: 'Lobby ouvert à tous les membres du groupe. Aucun jeu obligatoire.', hint: 'Vide = illimité.' },
  { type: 'share', label: 'Partage écran', icon: '🖥️', flag: 'share', description: 'Le host partage son écran. Stream WebRTC, permissions par invité.', hint: 'Recommandé : 2-4 pour limiter la bande passante.' },
  { type: 'dedicated', label: 'Serveur dédié', icon: '🌐', flag: 'dedicated', needsAddress: true, description: 'Serveur public en ligne. Adresse host:port ou IP requise.', hint: 'Indicatif (le serveur impose sa propre limite).' },
  { type: 'dedicated_local', label: 'Serveur local', icon: '🏠', flag: 'dedicatedLocal', needsAddress: true, description: 'Serveur sur ton réseau VPN (Tailscale/ZeroTier). IP VPN requise.', hint: 'Indicatif (le serveur impose sa propre limite).' },
  { type: 'matchmaking', label: 'Matchmaking', icon: '⚔️', flag: 'matchmaking', needsGame: true, description: "Rejoins la file d'attente — une partie est créée automatiquement quand un opposant compatible est trouvé. Jeu obligatoire.", hint: '' },
  { type: 'tournament', label: 'Tournoi', icon: '🏆', flag: 'tournament', adminOnly: true, description: 'Bracket simple-élimination. Création réservée aux admins du groupe.', hint: 'Recommandé : puissance de 2 (4, 8, 16, 32).' },
];
export const kindOf = (type: PartyType): PartyKind => PARTY_KINDS.find((k) => k.type === type) ?? PARTY_KINDS[0];

export const STATUS_LABEL: Record<PartyStatus, string> = { open: 'Ouvert', full: 'Complet', closed: 'Fermé', ended: 'Terminé' };
/** The party screen's forms. */
export const STATUS_LABEL_F: Record<PartyStatus, string> = { open: 'Ouverte', full: 'Complète', closed: 'Fermée', ended: 'Terminée' };

// ---- party-kind flags of a group -------------------------------------------------

export type FlagKey = 'community' | 'share' | 'dedicated' | 'dedicatedLocal' | 'matchmaking' | 'tournament';
export type PartyFlags = Record<FlagKey | 'stats', boolean>;
export const FLAG_KEYS: readonly (FlagKey | 'stats')[] = ['community', 'share', 'dedicated', 'dedicatedLocal', 'matchmaking', 'tournament', 'stats'];

/** Reads `group_party_flags_get`; null while (or when) there is no answer. */
export function flagsFromRow(r: PartyFlagsDto | null): PartyFlags | null {
  return r && { ...r };
}

export type TypeBlock = 'disabled' | 'adminOnly' | null;
/** Why a kind cannot be chosen; until the flags arrive every kind counts as allowed. */
export function typeBlock(type: PartyType, flags: PartyFlags | null, isAdmin: boolean): TypeBlock {
  const kind = kindOf(type);
  if (flags && !flags[kind.flag]) return 'disabled';
  if (kind.adminOnly && !isAdmin) return 'adminOnly';
  return null;
}
export const TYPE_BLOCK_TEXT: Record<'disabled' | 'adminOnly', string> = {
  disabled: "Type désactivé par l'admin de ce groupe",
  adminOnly: 'Réservé aux admins du groupe',
};

/** The kind the dialog keeps: a tournament without admin rights falls back to
 *  community; a kind that is not allowed gives way to the first allowed one. */
export function settleType(current: PartyType, flags: PartyFlags | null, isAdmin: boolean): PartyType {
  if (current === 'tournament' && !isAdmin) current = 'community';
  if (!typeBlock(current, flags, isAdmin)) return current;
  return PARTY_KINDS.find((k) => !typeBlock(k.type, flags, isAdmin))?.type ?? current;
}

// ---- browser ------------------------------------------------------------------------

export interface PartyFilter {
  type: PartyType | 'all';
  status: 'all' | 'open' | 'full';
  query: string;
}

export function matchesQuery(p: Party, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const code = p.publicCode.toLowerCase();
  return p.title.toLowerCase().includes(q) || p.hostPseudo.toLowerCase().includes(q) || (p.gameSlug ?? '').toLowerCase().includes(q) || (!!code && (code === q || code.includes(q)));
}

export const filterParties = (list: Party[], f: PartyFilter) =>
  list.filter((p) => (f.type === 'all' || p.partyType === f.type) && (f.status === 'all' || p.status === f.status) && matchesQuery(p, f.query));

export function typeCounts(list: Party[]): Record<PartyType, number> {
  const out = Object.fromEntries(TYPES.map((t) => [t, 0])) as Record<PartyType, number>;
  for (const p of list) out[p.partyType] += 1;
  return out;
}

/** The join box: an integer above 0, else nothing happens. */
export function parseJoinNumber(value: string): number | null {
  const t = value.trim();
  if (!/^\+?\d+$/.test(t)) return null;
  const n = Number(t);
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export const playersText = (p: Party) => `${p.currentCount}/${p.capacity ?? '∞'}`;

/** A game's display: the official game, else the group of the same name slug, else the slug. */
export const slugOfName = (name: string) => name.toLowerCase().replace(/\s/g, '-').replace(/['’:]/g, '');

/** Latency bars of a measured ping; 0 without one. */
export function latencyBars(pingMs: number | null | undefined): number {
  if (pingMs === null || pingMs === undefined || !Number.isFinite(pingMs)) return 0;
  if (pingMs < 50) return 4;
  if (pingMs < 100) return 3;
  if (pingMs < 200) return 2;
  return 1;
}

// ---- creation dialog -----------------------------------------------------------

export const OFFICIAL_HOST_ID = 'QU3NZO000000';
export const OFFICIAL_HOST_NAME = 'Qu3nzo';
export const isOfficialHost = (groupId: string | null | undefined) => (groupId ?? '').trim().toUpperCase() === OFFICIAL_HOST_ID;

export const BUILTIN_GAMES: readonly [string, string][] = [
  ['', '🎲 Général (aucun jeu)'],
  ['rust', '🔨 Rust'],
  ['minecraft', '🟩 Minecraft'],
  ['cs2', '🔫 Counter-Strike 2'],
  ['valorant', '🎯 Valorant'],
  ['lol', '⚔️ League of Legends'],
  ['fortnite', '🪂 Fortnite'],
  ['apex', '🦅 Apex Legends'],
  ['palworld', '🐾 Palworld'],
  ['valheim', '🛡️ Valheim'],
  ['ark', '🦖 ARK Survival'],
  ['factorio', '⚙️ Factorio'],
];
const GENERAL: [string, string] = ['', BUILTIN_GAMES[0][1]];

export interface OfficialGame { slug: string; displayName: string }

/** The games offered for a host group, with the line that explains the list. */
export function gameOptions(hostGroupId: string, official: OfficialGame[], groupGames: readonly { game: string; display_name?: string | null }[]): { options: [string, string][]; hint: string } {
  if (isOfficialHost(hostGroupId)) {
    const sorted = [...official].filter((g) => g.slug).sort((a, b) => a.displayName.localeCompare(b.displayName, 'fr'));
    return { options: [GENERAL, ...sorted.map((g): [string, string] => [g.slug, g.displayName])], hint: tr('parties.createDialog.allOfficial', 'Tous les jeux officiels Qu3nzo.') };
  }
  const seen = new Set<string>();
  const own: [string, string][] = [];
  for (const g of groupGames) {
    const slug = g.game.trim().toLowerCase();
    if (!slug || seen.has(slug)) continue;
    seen.add(slug);
    const label = official.find((o) => o.slug.toLowerCase() === slug)?.displayName ?? BUILTIN_GAMES.find(([s]) => s === slug)?.[1] ?? (g.display_name || g.game);
    own.push([slug, label]);
  }
  if (own.length) return { options: [GENERAL, ...own], hint: tr('parties.createDialog.groupGames', 'Liste restreinte aux jeux de ce groupe.') };
  return { options: [...BUILTIN_GAMES], hint: '' };
}

const CS2 = ['cs2', 'counter-strike-2'];
/** The capacity maximum and its hint for a kind and game. */
export function capacityLimit(type: PartyType, game: string): { max: number; hint: string | null; placeholder: string } {
  const g = game.trim().toLowerCase();
  if (type === 'matchmaking' && CS2.includes(g)) return { max: 10, hint: tr('parties.createDialog.cs2', 'Counter-Strike 2 : 3v3 (6) ou 5v5 (10 joueurs). Vide = 10.'), placeholder: '∞' };
  if (type === 'matchmaking' && g === 'rocket-league') return { max: 8, hint: tr('parties.createDialog.rocket', 'Rocket League : 8 joueurs max (2 équipes de 4). Vide = 8.'), placeholder: '8' };
  return { max: 256, hint: null, placeholder: '∞' };
}

/** Matchmaking on a game that has no match lobby of its own only enters the queue. */
export const queuesOnly = (type: PartyType, game: string) => type === 'matchmaking' && ![...CS2, 'rocket-league'].includes(game.trim().toLowerCase());

export type CapacityCheck = { ok: true; value: number | null } | { ok: false; error: string };
/** Empty sends null; otherwise an integer from 2 to the maximum. */
export function checkCapacity(value: string, max: number): CapacityCheck {
  const t = value.trim();
  if (!t) return { ok: true, value: null };
  const n = /^\+?\d+$/.test(t) ? Number(t) : NaN;
  if (!Number.isSafeInteger(n) || n < 2 || n > max) return { ok: false, error: tr('parties.createDialog.capacityRange', 'Capacité hors limites (2-{{max}})', { max }) };
  return { ok: true, value: n };
}

/** Public parties need a game, except in the official host group. */
export const publicAllowed = (hostGroupId: string, game: string) => isOfficialHost(hostGroupId) || game.trim() !== '';

const chars = (s: string) => Array.from(s).length;
export interface StepOne { groupId: string; type: PartyType; flags: PartyFlags | null; isAdmin: boolean; title: string; description: string; game: string }
export function canGoNext(s: StepOne): boolean {
  const title = chars(s.title.trim());
  return !!s.groupId && !typeBlock(s.type, s.flags, s.isAdmin) && title >= 1 && title <= 120 && chars(s.description) <= 500 && (s.type !== 'matchmaking' || s.game.trim() !== '');
}

/** What the machine can hold, from its cores and memory. */
export function loadEstimate(physicalCores: number, totalRamMb: number): { cores: number; ramGb: number; low: number; high: number; bound: 'la RAM' | 'le CPU' } {
  const cores = Math.max(1, physicalCores - 1);
  const ram = Math.max(512, totalRamMb - 2048);
  const clamp = (v: number) => Math.min(256, Math.max(2, v));
  const high = clamp(Math.min(cores * 16, Math.floor(ram / 100)));
  const low = clamp(Math.min(cores * 6, Math.floor(ram / 300), high));
  return { cores: physicalCores, ramGb: Math.round(totalRamMb / 1024), low, high, bound: Math.floor(ram / 300) <= cores * 6 ? 'la RAM' : 'le CPU' };
}

// ---- viewer, permissions -----------------------------------------------------------

export const PERM = { SPEAK: 1, WRITE: 2, MANAGE_CHANNELS: 4, MANAGE_ROLES: 8, KICK: 16, ADMIN: 32, MANAGE_SERVER: 64, CONSOLE: 128 } as const;
/** A mask grants a bit when it holds it or ADMIN. */
export const grants = (mask: number, bit: number) => (mask & PERM.ADMIN) !== 0 || (mask & bit) !== 0;

/** The party's admins: comma-separated decimal ids; pieces that are not numbers are skipped. */
export function adminIds(list: string | null): number[] {
  if (!list) return [];
  return list.split(',').flatMap((piece) => {
    const t = piece.trim();
    if (!/^[+-]?\d+$/.test(t)) return [];
    const n = Number(t);
    return n >= -2147483648 && n <= 2147483647 ? [n] : [];
  });
}
export const isHost = (p: Party, userId: string | null | undefined) => !!userId && p.hostUserId === String(userId);
export const isPartyAdmin = (p: Party, userId: string | null | undefined) => isHost(p, userId) || (!!userId && adminIds(p.adminUserIds).includes(Number(userId)));

// ---- members column ---------------------------------------------------------------------

export interface PartyMember { userId: string; pseudo: string; nickname: string | null; avatarUrl: string | null; usernameStyle: string | null; isHost: boolean; isAdmin: boolean }
export interface PartyRole { id: number; name: string; color: string; emoji: string | null; permissions: number; isDefault: boolean; position: number }
export interface RoleAssignment { userId: string; roleId: number }

/** A member as the column shows it. The back end gives the trimmed nickname (the pseudo when blank) and a
 *  style never stored blank; the account's avatar is read as stored, so an empty one is none. */
export const memberOf = (r: PartyMemberEntry): PartyMember => ({
  userId: String(r.user_id), pseudo: r.pseudo, nickname: r.nickname, avatarUrl: r.avatar_url || null,
  usernameStyle: r.username_style, isHost: r.is_host, isAdmin: r.is_admin,
});
export const roleOf = (r: PartyRoleRecord): PartyRole => ({
  id: r.id, name: r.name, color: r.color, emoji: r.emoji, permissions: r.permissions, isDefault: r.is_default, position: r.position,
});
export const assignmentOf = (r: PartyRoleMember): RoleAssignment => ({ userId: String(r.user_id), roleId: r.role_id });

export interface MemberSection { key: string; title: string; color: string; members: PartyMember[] }

const collator = new Intl.Collator('fr', { sensitivity: 'base' });
/** Members under their first role (lowest position), roles in position
 *  order, members without role last; the host first inside each section. */
export function memberSections(members: PartyMember[], roles: PartyRole[], assignments: RoleAssignment[]): MemberSection[] {
  const ordered = [...roles].sort((a, b) => a.position - b.position || a.id - b.id);
  const rank = new Map(ordered.map((r, i) => [r.id, i]));
  const firstRole = (userId: string) => {
    let best: PartyRole | null = null;
    for (const a of assignments) {
      if (a.userId !== userId || !rank.has(a.roleId)) continue;
      const role = ordered[rank.get(a.roleId)!];
      if (!best || rank.get(role.id)! < rank.get(best.id)!) best = role;
    }
    return best;
  };
  const byRole = new Map<number | null, PartyMember[]>();
  for (const m of members) {
    const role = firstRole(m.userId);
    const key = role ? role.id : null;
    byRole.set(key, [...(byRole.get(key) ?? []), m]);
  }
  const sort = (list: PartyMember[]) => [...list].sort((a, b) => Number(b.isHost) - Number(a.isHost) || collator.compare(a.pseudo, b.pseudo));
  const out: MemberSection[] = [];
  for (const r of ordered) {
    const list = byRole.get(r.id);
    if (list?.length) out.push({ key: `role-${r.id}`, title: r.name, color: r.color, members: sort(list) });
  }
  const none = byRole.get(null);
  if (none?.length) out.push({ key: 'none', title: tr('parties.dialogs.noRole', 'Sans rôle'), color: '', members: sort(none) });
  return out;
}

/** The friends' presence mapped to the dot of a member. */
export function presenceDot(live: string | undefined): 'online' | 'away' | 'dnd' | 'offline' {
  if (live === 'online' || live === 'in-game' || live === 'streaming') return 'online';
  if (live === 'idle') return 'away';
  if (live === 'dnd') return 'dnd';
  return 'offline';
}

/** The toast after an invitation batch. */
export function inviteBatchToast(sent: number, failed: number): { title: string; description: string | null; variant: 'success' | 'warning' | 'danger' } {
  const failures = failed ? tr('parties.dialogs.failed', '{{count}} échec(s)', { count: failed }) : null;
  if (sent === 0) return { title: tr('parties.dialogs.noneSent', 'Aucune invitation envoyée'), description: failures, variant: 'danger' };
  const title = tr('parties.dialogs.sent', sent > 1 ? '{{count}} invitations envoyées' : '{{count}} invitation envoyée', { count: sent });
  return failed ? { title, description: failures, variant: 'warning' } : { title, description: null, variant: 'success' };
}

// ---- tournament bracket --------------------------------------------------------------------

export interface Match { id: number; round: number; slot: number; playerA: string; playerAPseudo: string; playerB: string | null; playerBPseudo: string | null; winnerId: string | null }
type MatchFields = Pick<BracketMatch, 'id' | 'round' | 'slot' | 'player_a' | 'player_a_pseudo' | 'player_b' | 'player_b_pseudo' | 'winner_id'>;
export const matchFromRow = (r: MatchFields): Match => ({
  id: r.id, round: r.round || 1, slot: r.slot, playerA: String(r.player_a), playerAPseudo: r.player_a_pseudo,
  playerB: r.player_b === null ? null : String(r.player_b), playerBPseudo: r.player_b_pseudo, winnerId: r.winner_id === null ? null : String(r.winner_id),
});

/** Rounds in order, each match in slot order. */
export function bracketRounds(matches: Match[]): { round: number; matches: Match[] }[] {
  const rounds = new Map<number, Match[]>();
  for (const m of matches) rounds.set(m.round, [...(rounds.get(m.round) ?? []), m]);
  return [...rounds.entries()].sort((a, b) => a[0] - b[0]).map(([round, list]) => ({ round, matches: list.sort((a, b) => a.slot - b.slot) }));
}

/** The champion once the last round is a single decided match. */
export function champion(matches: Match[]): { userId: string; pseudo: string } | null {
  const rounds = bracketRounds(matches);
  const last = rounds[rounds.length - 1];
  if (!last || last.matches.length !== 1 || !last.matches[0].winnerId) return null;
  const m = last.matches[0];
  if (m.playerB === null && rounds.length > 1) return null;
  return { userId: m.winnerId!, pseudo: m.winnerId === m.playerA ? m.playerAPseudo : m.playerBPseudo ?? '' };
}

// ---- invitations seen by the watcher --------------------------------------------------------

export interface Invitation { id: number; partyId: number; partyTitle: string; partyCode: string; fromPseudo: string }
export const invitationsOf = (list: PartyInvitation[]): Invitation[] =>
  list.filter((r) => r.id > 0).map((r) => ({ id: r.id, partyId: r.party_id, partyTitle: r.party_title, partyCode: r.party_code, fromPseudo: r.from_pseudo }));

export interface TransferOffer { id: number; partyId: number; partyTitle: string; fromPseudo: string; toUserId: string }
export const offerOf = (r: TransferOfferRecord): TransferOffer => ({ id: r.id, partyId: r.party_id, partyTitle: r.party_title, fromPseudo: r.from_pseudo, toUserId: String(r.to_user_id) });

export const SEEN_KEY = 'qu3nzo:party-invites:seen';
export const IGNORED_KEY = 'qu3nzo:party-invites:ignored';

export function readIds(key: string, storage: Pick<Storage, 'getItem'> | null): number[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((v): v is number => typeof v === 'number' && Number.isFinite(v)) : [];
  } catch {
    return [];
  }
}
export function addId(key: string, id: number, storage: Pick<Storage, 'getItem' | 'setItem'> | null) {
  const ids = readIds(key, storage);
  if (ids.includes(id)) return;
  try {
    storage?.setItem(key, JSON.stringify([...ids, id]));
  } catch {
    // A full storage only means an invitation may be announced twice.
  }
}
/** The invitations neither seen nor ignored; they are marked seen. */
export function takeFresh(list: Invitation[], storage: Pick<Storage, 'getItem' | 'setItem'> | null): Invitation[] {
  const seen = readIds(SEEN_KEY, storage);
  const ignored = readIds(IGNORED_KEY, storage);
  const fresh = list.filter((i) => !seen.includes(i.id) && !ignored.includes(i.id));
  for (const i of fresh) addId(SEEN_KEY, i.id, storage);
  return fresh;
}
