// What the members column and the administration read of a party's people.
import { partiesApi } from './api';
import { assignmentFromRow, memberOf, roleFromRow, type PartyMember, type PartyRole, type RoleAssignment } from './logic';

type Row = Record<string, unknown>;

export interface MembersData { members: PartyMember[]; roles: PartyRole[]; assignments: RoleAssignment[] }

/** Members, roles and role assignments, read together. */
export async function loadMembersData(partyId: number): Promise<MembersData> {
  const [members, roles, assignments] = await Promise.all([
    partiesApi.members(partyId),
    partiesApi.roles(partyId).catch(() => []),
    partiesApi.roleMembers(partyId).catch(() => []),
  ]);
  const rows = (v: unknown) => (Array.isArray(v) ? (v as Row[]) : []);
  return { members: members.map(memberOf), roles: rows(roles).map(roleFromRow), assignments: rows(assignments).map(assignmentFromRow) };
}

