// The group's member list in the shared store, read afresh: the permission
// checks and the role screens read the caller's and the members' role names
// there, and members join or leave while the panel stays open.
import { groupPageApi } from '../api';
import { useGroupsStore } from '../stores/groups';

export async function refreshSharedMembers(groupId: string): Promise<void> {
  const rows = await groupPageApi.membersList(groupId);
  const list = rows.map((r) => ({
    userId: r.user_id,
    groupId,
    pseudo: r.pseudo,
    nickname: r.nickname || r.pseudo,
    usernameStyle: r.username_style,
    roles: r.roles,
  }));
  useGroupsStore.getState().actions.setMembers(groupId, list);
}
