// What the members column and the administration read of a party's people.
import { partiesApi } from './api';
import { assignmentOf, memberOf, roleOf, type PartyMember, type PartyRole, type RoleAssignment } from './logic';

export interface MembersData { members: PartyMember[]; roles: PartyRole[]; assignments: RoleAssignment[] }

/** Members, roles and role assignments, read together. */
export async function loadMembersData(partyId: number): Promise<MembersData> {
  const [members, roles, assignments] = await Promise.all([
    partiesApi.members(partyId),
    partiesApi.roles(partyId).catch(() => []),
    partiesApi.roleMembers(partyId).catch(() => []),
  ]);
  return { members: members.map(memberOf), roles: roles.map(roleOf), assignments: assignments.map(assignmentOf) };
}

