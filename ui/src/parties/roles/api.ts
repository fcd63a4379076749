// Commands of the party roles, channel capabilities and member ranks.
import type { PartiesCommand } from '../../generated/parties';
import { commandsOf } from '../../shell/bridge/calls';

const parties = commandsOf<PartiesCommand>();
type Row = Record<string, unknown>;

export interface RoleChanges { name?: string | null; color?: string | null; permissions?: number | null; emoji?: string | null }
export interface ChannelGrants { canView: boolean; canSend: boolean; canVoice: boolean; canStream: boolean }

export const rolesApi = {
  roles: (partyId: number) => parties.withToken<Row[]>('party_roles_list', { partyId }),
  createRole: (partyId: number, name: string, permissions: number) =>
    parties.withToken<Row>('party_role_create', { partyId, name, color: '', permissions, emoji: null }),
  /** Only the given fields change; the others go as null. */
  updateRole: (roleId: number, c: RoleChanges) =>
    parties.withToken<unknown>('party_role_update', { roleId, name: c.name ?? null, color: c.color ?? null, permissions: c.permissions ?? null, emoji: c.emoji ?? null }),
  deleteRole: (roleId: number) => parties.withToken<unknown>('party_role_delete', { roleId }),

  channelPerms: (channelId: number) => parties.withToken<Row[]>('party_channel_perms_get', { channelId }),
  setChannelPerms: (channelId: number, roleId: number, g: ChannelGrants) =>
    parties.withToken<unknown>('party_channel_perms_set', { channelId, roleId, ...g }),
  myCaps: (channelId: number) => parties.withToken<Row>('party_channel_my_caps', { channelId }),

  ranks: (partyId: number) => parties.withToken<Row[]>('party_ranks_list', { partyId }),
};
