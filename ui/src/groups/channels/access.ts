// What the channel screens need to know about the caller in a group: the
// base role (from the member list the group page keeps in the shared store)
// and whether the channel management entries show. The server decides every
// action again.
import { hasStaffRole } from '../../accounts/tiers';
import { usePermissionsStore } from '../../accounts/stores/permissions';
import { useAuthStore } from '../../shell/stores/auth';
import type { BaseRole } from '../logic';
import { useGroupsStore } from '../stores/groups';

type MemberLike = { userId?: unknown; baseRole?: unknown };

/** The caller's base role in the group; `member` when not known. */
export function useMyBaseRole(groupId: string): BaseRole {
  const me = useAuthStore((s) => s.user?.id ?? null);
  return useGroupsStore((s) => {
    const row = (s.membersByGroup[groupId] ?? []).find((m) => String((m as MemberLike).userId ?? '') === me) as MemberLike | undefined;
    const role = row?.baseRole;
    return role === 'owner' || role === 'admin' || role === 'moderator' ? role : 'member';
  });
}

/** Whether the caller holds `manage_channels`: platform admins always do;
 *  then the group's permission list when known; then the base role's
 *  default set (owners and admins). */
export function useCanManageChannels(groupId: string): boolean {
  const staff = usePermissionsStore((s) => hasStaffRole(s.staffRole, 'admin'));
  const cached = useGroupsStore((s) => s.permissionsByGroup[groupId]);
  const role = useMyBaseRole(groupId);
  if (staff) return true;
  const keys = Array.isArray(cached) ? cached : cached && typeof cached === 'object' && Array.isArray((cached as { permissions?: unknown }).permissions) ? (cached as { permissions: unknown[] }).permissions : [];
  if (keys.length) return keys.includes('manage_channels');
  return role === 'owner' || role === 'admin';
}
