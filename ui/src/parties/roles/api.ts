// Commands of the party roles, channel capabilities and member ranks.
import { type ChannelPermsSetArgs, PARTIES_REPLY_DECODERS, type PartiesCommandTypes } from '../../generated/parties.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const typed = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);

export interface RoleChanges { name?: string | null; color?: string | null; permissions?: number | null; emoji?: string | null }
export type ChannelGrants = Omit<ChannelPermsSetArgs, 'channelId' | 'roleId'>;

export const rolesApi = {
  roles: (partyId: number) => typed.withToken('party_roles_list', { partyId }),
  createRole: (partyId: number, name: string, permissions: number) =>
    typed.withToken('party_role_create', { partyId, name, color: '', permissions, emoji: null }),
  /** Only the given fields change; the others go as null. */
  updateRole: (roleId: number, c: RoleChanges) =>
    typed.withToken('party_role_update', { roleId, name: c.name ?? null, color: c.color ?? null, permissions: c.permissions ?? null, emoji: c.emoji ?? null }),
  deleteRole: (roleId: number) => typed.withToken('party_role_delete', { roleId }),

  channelPerms: (channelId: number) => typed.withToken('party_channel_perms_get', { channelId }),
  setChannelPerms: (channelId: number, roleId: number, g: ChannelGrants) =>
    typed.withToken('party_channel_perms_set', { channelId, roleId, ...g }),
  myCaps: (channelId: number) => typed.withToken('party_channel_my_caps', { channelId }),

  ranks: (partyId: number) => typed.withToken('party_ranks_list', { partyId }),
};
