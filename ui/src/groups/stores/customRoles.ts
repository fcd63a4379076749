// The custom roles of the groups shown, with who holds which: kept in
// memory only, filled by the roles screens.
import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { rolesApi, type GroupCustomRole, type RoleChanges } from '../api';

interface CustomRolesState {
  rolesByGroup: Record<string, GroupCustomRole[]>;
  /** group id → user id (text) → role ids */
  memberAssignmentsByGroup: Record<string, Record<string, number[]>>;
  loadingByGroup: Record<string, boolean>;
  actions: {
    load(groupId: string): Promise<GroupCustomRole[]>;
    create(groupId: string, r: { name: string; color: string; permissions: string[]; autoOnJoin: boolean; emoji: string | null }): Promise<GroupCustomRole>;
    update(roleId: number, changes: RoleChanges): Promise<GroupCustomRole>;
    remove(groupId: string, roleId: number): Promise<void>;
    loadMemberAssignments(groupId: string, userId: string): Promise<number[]>;
    assign(groupId: string, roleId: number, userId: string): Promise<void>;
    unassign(groupId: string, roleId: number, userId: string): Promise<void>;
    reset(): void;
  };
}

const defaults = () => ({ rolesByGroup: {}, memberAssignmentsByGroup: {}, loadingByGroup: {} });

export const useCustomRolesStore = create<CustomRolesState>()((set, get) => {
  const setRoles = (groupId: string, f: (list: GroupCustomRole[]) => GroupCustomRole[]) =>
    set((s) => ({ rolesByGroup: { ...s.rolesByGroup, [groupId]: f(s.rolesByGroup[groupId] ?? []) } }));
  const setHeld = (groupId: string, userId: string, f: (ids: number[]) => number[]) =>
    set((s) => {
      const group = s.memberAssignmentsByGroup[groupId] ?? {};
      return { memberAssignmentsByGroup: { ...s.memberAssignmentsByGroup, [groupId]: { ...group, [userId]: f(group[userId] ?? []) } } };
    });
  const setLoading = (groupId: string, on: boolean) => set((s) => ({ loadingByGroup: { ...s.loadingByGroup, [groupId]: on } }));
  return {
    ...defaults(),
    actions: {
      async load(groupId) {
        setLoading(groupId, true);
        try {
          const roles = await rolesApi.list(groupId);
          setRoles(groupId, () => roles);
          return roles;
        } finally {
          setLoading(groupId, false);
        }
      },
      async create(groupId, r) {
        const role = await rolesApi.create(groupId, r);
        setRoles(groupId, (list) => [...list, role]);
        return role;
      },
      async update(roleId, changes) {
        const role = await rolesApi.update(roleId, changes);
        setRoles(role.groupId, (list) => list.map((x) => (x.id === role.id ? role : x)));
        return role;
      },
      async remove(groupId, roleId) {
        await rolesApi.remove(roleId);
        setRoles(groupId, (list) => list.filter((x) => x.id !== roleId));
        set((s) => {
          const group = s.memberAssignmentsByGroup[groupId];
          if (!group) return {};
          const next = Object.fromEntries(Object.entries(group).map(([u, ids]) => [u, ids.filter((id) => id !== roleId)]));
          return { memberAssignmentsByGroup: { ...s.memberAssignmentsByGroup, [groupId]: next } };
        });
      },
      async loadMemberAssignments(groupId, userId) {
        const ids = await rolesApi.memberRoles(groupId, Number(userId));
        setHeld(groupId, userId, () => ids);
        return ids;
      },
      async assign(groupId, roleId, userId) {
        await rolesApi.assign(roleId, Number(userId));
        const had = (get().memberAssignmentsByGroup[groupId]?.[userId] ?? []).includes(roleId);
        setHeld(groupId, userId, (ids) => (ids.includes(roleId) ? ids : [...ids, roleId]));
        if (!had) setRoles(groupId, (list) => list.map((x) => (x.id === roleId ? { ...x, memberCount: x.memberCount + 1 } : x)));
        get().actions.load(groupId).catch(() => undefined);
      },
      async unassign(groupId, roleId, userId) {
        await rolesApi.unassign(roleId, Number(userId));
        const had = (get().memberAssignmentsByGroup[groupId]?.[userId] ?? []).includes(roleId);
        setHeld(groupId, userId, (ids) => ids.filter((id) => id !== roleId));
        if (had) setRoles(groupId, (list) => list.map((x) => (x.id === roleId ? { ...x, memberCount: Math.max(0, x.memberCount - 1) } : x)));
      },
      reset: () => set(defaults()),
    },
  };
});

onAccountSwitch(() => useCustomRolesStore.getState().actions.reset());
