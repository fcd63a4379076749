// The group's member list in the shared store, read afresh: the permission
// checks and the role screens read the caller's and the members' role names
// there, and members join or leave while the panel stays open.
import { groupPageApi } from '../api';
import { useGroupsStore } from '../stores/groups';

type Row = Record<string, unknown>;

export async function refreshSharedMembers(groupId: string): Promise<void> {
  const rows = await groupPageApi.membersList(groupId);
  const list = rows.map((r: Row) => ({
    userId: String(r.user_id ?? ''),
    groupId,
    pseudo: String(r.pseudo ?? ''),
    nickname: typeof r.nickname === 'string' && r.nickname ? r.nickname : String(r.pseudo ?? ''),
    usernameStyle: typeof r.username_style === 'string' ? r.username_style : null,
    roles: Array.isArray(r.roles) ? r.roles.map(String) : [],
  }));
  useGroupsStore.getState().actions.setMembers(groupId, list);
}
