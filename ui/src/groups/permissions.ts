// What the group screens show from a small permission model: four base
// roles with ranks and default keys, plus the keys custom roles grant. It
// only shapes the screens; the server decides every action again.
import { hasStaffRole, usePermissionsStore } from '../accounts';
import { useAuthStore } from '../shell/stores/auth';
import type { BaseRole } from './logic';
import { useGroupsStore } from './stores/groups';

export type { BaseRole };

export const ROLE_RANK: Record<BaseRole, number> = { owner: 100, admin: 80, moderator: 50, member: 10 };
/** Labels of selects and menus. */
export const ROLE_LABEL: Record<BaseRole, string> = { owner: 'Propriétaire', admin: 'Admin', moderator: 'Modérateur', member: 'Membre' };
/** Labels of chips and headings. */
export const ROLE_CHIP: Record<BaseRole, string> = { owner: 'Owner', admin: 'Admin', moderator: 'Modérateur', member: 'Membre' };

/** Every key with its label, in the order of the check list. */
export const PERMISSION_KEYS = [
  ['manage_guild', 'Gérer le groupe'],
  ['manage_channels', 'Gérer les channels'],
  ['manage_messages', 'Modérer les messages'],
  ['manage_roles', 'Gérer les rôles'],
  ['kick_members', 'Expulser des membres'],
  ['ban_members', 'Bannir des membres'],
  ['invite_create', 'Créer des invitations'],
  ['send_messages', 'Envoyer des messages'],
  ['connect_voice', 'Se connecter aux salons vocaux'],
  ['speak_voice', 'Parler en vocal'],
  ['stream_voice', 'Streamer en vocal'],
  ['use_emoji', 'Utiliser les emojis'],
  ['use_external_emoji', 'Utiliser les emojis externes'],
  ['mention_everyone', 'Mentionner @everyone'],
  ['pin_messages', 'Épingler des messages'],
  ['read_message_history', "Lire l'historique des messages"],
  ['create_forum_category', 'Créer des catégories forum'],
  ['create_channel_category', 'Créer des catégories de channels'],
] as const;
export type PermissionKey = (typeof PERMISSION_KEYS)[number][0];
export const PERMISSION_LABEL = Object.fromEntries(PERMISSION_KEYS) as Record<PermissionKey, string>;

const ALL_KEYS = PERMISSION_KEYS.map(([k]) => k) as PermissionKey[];
const MEMBER_KEYS: PermissionKey[] = ['invite_create', 'send_messages', 'connect_voice', 'speak_voice', 'use_emoji', 'read_message_history'];
export const DEFAULT_PERMISSIONS: Record<BaseRole, readonly PermissionKey[]> = {
  owner: ALL_KEYS,
  admin: ALL_KEYS,
  moderator: ['manage_messages', 'kick_members', 'invite_create', 'send_messages', 'connect_voice', 'speak_voice', 'use_emoji', 'pin_messages', 'read_message_history'],
  member: MEMBER_KEYS,
};

const isBaseRole = (v: string): v is BaseRole => v in ROLE_RANK;

/** The highest of the four base roles among a member's role names; none gives `member`. */
export function baseRoleOf(roles: readonly string[]): BaseRole {
  let best: BaseRole | null = null;
  for (const r of roles) if (isBaseRole(r) && (!best || ROLE_RANK[r] > ROLE_RANK[best])) best = r;
  return best ?? 'member';
}

/**
 * Whether the screens offer what needs `key`: the group's cached key list
 * when there is one, else the base role's default keys, else the fallback.
 */
export function hasGroupPermission(groupId: string | null | undefined, userId: string | null | undefined, cached: unknown, roles: readonly string[] | null | undefined, key: PermissionKey, fallback = true): boolean {
  if (!groupId || !userId) return fallback;
  if (Array.isArray(cached) && cached.length > 0) return cached.includes(key);
  if (roles && roles.length > 0) return DEFAULT_PERMISSIONS[baseRoleOf(roles)].includes(key);
  return fallback;
}

/** A member may be acted on by a caller of strictly higher rank, never the owner nor oneself. */
export const isActionable = (caller: BaseRole, member: BaseRole, self: boolean) => !self && member !== 'owner' && ROLE_RANK[caller] > ROLE_RANK[member];

/** A member's role names in a shared member list (`roles`, or the `baseRole` of a member with roles). */
export function rolesOf(members: unknown, userId: string): string[] {
  if (!Array.isArray(members)) return [];
  const row = members.find((m) => String((m as Record<string, unknown>)?.userId ?? '') === userId) as Record<string, unknown> | undefined;
  if (Array.isArray(row?.roles)) return (row.roles as unknown[]).map(String);
  return typeof row?.baseRole === 'string' ? [row.baseRole] : [];
}

/** The screens' check: platform staff admins always pass. */
export function useGroupPermission(groupId: string | null | undefined, key: PermissionKey, fallback = true): boolean {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const staff = usePermissionsStore((s) => s.staffRole);
  const cached = useGroupsStore((s) => (groupId ? s.permissionsByGroup[groupId] : undefined));
  const members = useGroupsStore((s) => (groupId ? s.membersByGroup[groupId] : undefined));
  if (hasStaffRole(staff, 'admin')) return true;
  return hasGroupPermission(groupId, userId, cached, userId ? rolesOf(members, userId) : [], key, fallback);
}

/** The caller's base role in the group, from the shared member list. */
export function useMyBaseRole(groupId: string | null | undefined): BaseRole {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const members = useGroupsStore((s) => (groupId ? s.membersByGroup[groupId] : undefined));
  return baseRoleOf(userId ? rolesOf(members, userId) : []);
}

/** Whether the caller is platform staff of admin level or above. */
export const useIsPlatformAdmin = () => usePermissionsStore((s) => hasStaffRole(s.staffRole, 'admin'));
