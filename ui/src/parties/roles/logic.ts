// What the role editor, the channel permission editor and the rank badge
// compute: the bits in the editor's order, a role's protections, the
// capability table and the rank's text.
import type { ChannelRolePerms, MemberRank as MemberRankRecord } from '../../generated/parties.records';
import { tr } from '../../shell/i18n/tr';
import { PERM, type PartyRole } from '../logic';

type Row = Record<string, unknown>;

export interface PermBit { bit: number; key: string; label: string; help: string }
/** The bits as the editor lists them (French labels; `permBitText` gives them in the interface language). */
export const PERM_BITS: PermBit[] = [
  { bit: PERM.ADMIN, key: 'admin', label: 'ADMIN', help: 'Override toutes les permissions' },
  { bit: PERM.MANAGE_ROLES, key: 'manageRoles', label: 'Gérer rôles', help: 'Créer / modifier / assigner rôles' },
  { bit: PERM.MANAGE_CHANNELS, key: 'manageChannels', label: 'Gérer channels', help: 'Créer / renommer / supprimer channels' },
  { bit: PERM.MANAGE_SERVER, key: 'manageServer', label: 'Gérer serveur', help: "Modifier la config RCON d'un channel dédié" },
  { bit: PERM.CONSOLE, key: 'console', label: 'Voir console', help: 'Ouvrir la console RCON live (lecture/commandes)' },
  { bit: PERM.KICK, key: 'kick', label: 'Kick', help: 'Virer un membre de la partie' },
  { bit: PERM.WRITE, key: 'write', label: 'Écrire', help: 'Envoyer des messages dans les channels text' },
  { bit: PERM.SPEAK, key: 'speak', label: 'Parler', help: 'Parler dans les channels vocaux' },
];
/** A bit's label and help in the interface language. */
export const permBitText = (b: PermBit) => ({ label: tr(`partyPerms.bit.${b.key}.label`, b.label), help: tr(`partyPerms.bit.${b.key}.help`, b.help) });

// The roles a party starts with, by the names the server gives them (kept
// in the database, never shown as they are), with their French labels.
const DEFAULT_ROLE_NAMES: Record<string, [key: string, label: string]> = {
  owner: ['owner', 'Propriétaire'], admin: ['admin', 'Admin'], 'modérateur': ['moderator', 'Modérateur'], membre: ['member', 'Membre'],
};
/** A role's name as shown: the starting roles by their label in the
 *  interface language; any other as its creator named it. */
export function roleName(role: Pick<PartyRole, 'name'>): string {
  const known = DEFAULT_ROLE_NAMES[role.name];
  return known ? tr(`partyPerms.defaultRole.${known[0]}`, known[1]) : role.name;
}

/** A new role may speak and write. */
export const NEW_ROLE_MASK = PERM.SPEAK | PERM.WRITE;

/** The host's role: "owner", or its legacy name "host". */
export const isHostRole = (role: Pick<PartyRole, 'name'>) => role.name === 'owner' || role.name === 'host';
/** The host's role and the base role cannot be deleted. */
export const isDeletable = (role: Pick<PartyRole, 'name' | 'isDefault'>) => !role.isDefault && !isHostRole(role);

/** The mask after flipping one bit, or null when the flip is refused here
 *  (the host's role keeps ADMIN). */
export function toggledMask(role: Pick<PartyRole, 'name' | 'permissions'>, bit: number): number | null {
  if (bit === PERM.ADMIN && isHostRole(role) && (role.permissions & PERM.ADMIN) !== 0) return null;
  return role.permissions ^ bit;
}

export const sortedRoles = (roles: PartyRole[]) => [...roles].sort((a, b) => a.position - b.position || a.id - b.id);

// ---- channel capabilities -------------------------------------------------------------

export type CapKey = 'can_view' | 'can_send' | 'can_voice' | 'can_stream';
export const CAP_COLUMNS: [CapKey, string][] = [['can_view', 'Voir'], ['can_send', 'Écrire'], ['can_voice', 'Vocal'], ['can_stream', 'Diffuser']];
export const capLabel = (key: CapKey, french: string) => tr(`partyPerms.cap.${key}`, french);
export interface CapRow { roleId: number; can_view: boolean; can_send: boolean; can_voice: boolean; can_stream: boolean }
export type ChannelCaps = Record<CapKey, boolean>;

export const noCaps = (roleId: number): CapRow => ({ roleId, can_view: false, can_send: false, can_voice: false, can_stream: false });
export const capRowOf = (r: ChannelRolePerms): CapRow => ({
  roleId: r.role_id, can_view: r.can_view, can_send: r.can_send, can_voice: r.can_voice, can_stream: r.can_stream,
});
/** The table after flipping one capability of one role. */
export function toggledCaps(rows: CapRow[], roleId: number, key: CapKey): CapRow[] {
  const current = rows.find((r) => r.roleId === roleId) ?? noCaps(roleId);
  const next = { ...current, [key]: !current[key] };
  return rows.some((r) => r.roleId === roleId) ? rows.map((r) => (r.roleId === roleId ? next : r)) : [...rows, next];
}
/** The capabilities some role has ticked: those are reserved. */
export const restrictedCaps = (rows: CapRow[]) => new Set(CAP_COLUMNS.map(([k]) => k).filter((k) => rows.some((r) => r[k])));

/** My capabilities on a channel; a failed read allows (the back end still refuses). */
export const ALL_CAPS: ChannelCaps = { can_view: true, can_send: true, can_voice: true, can_stream: true };
export const capsFromRow = (r: Partial<ChannelCaps> | null | undefined): ChannelCaps => ({
  can_view: r?.can_view !== false, can_send: r?.can_send !== false, can_voice: r?.can_voice !== false, can_stream: r?.can_stream !== false,
});

// ---- member ranks ---------------------------------------------------------------------

export interface MemberRank { userId: string; rank: string; customLabel: string | null }
export const rankOf = (r: MemberRankRecord): MemberRank => ({ userId: String(r.user_id), rank: r.rank, customLabel: r.custom_label });
const RANK_TEXT: Record<string, string> = { admin: 'Admin', mod: 'Mod', member: 'Membre' };
/** "Admin", "Mod", "Membre", or the custom label ("Custom" when empty). */
export function rankText(rank: Pick<MemberRank, 'rank' | 'customLabel'>): string {
  if (rank.rank === 'custom') return rank.customLabel?.trim() || tr('partyPerms.rank.custom', 'Custom');
  return rank.rank in RANK_TEXT ? tr(`partyPerms.rank.${rank.rank}`, RANK_TEXT[rank.rank]) : rank.rank;
}
