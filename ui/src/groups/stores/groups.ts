import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';

export interface ChannelRef { id: string; name?: string; [k: string]: unknown }

/** A group as the list and the page know it. */
export interface GroupSummary {
  id: string;
  name: string;
  iconUrl: string | null;
  ownerId: string | null;
  bannerUrl: string | null;
  themeAccent: string | null;
  isOfficial: boolean;
  themeConfig: string | null;
  homeConfig: string | null;
  kind: 'game' | 'community';
  [k: string]: unknown;
}
type Unread = { count: number; mention: boolean };

interface GroupsState {
  groups: GroupSummary[];
  groupsRevision: number;
  activeGroupId: string | null;
  activeChannelId: string | null;
  channelsByGroup: Record<string, ChannelRef[]>;
  membersByGroup: Record<string, unknown[]>;
  permissionsByGroup: Record<string, unknown>;
  unreadByChannel: Record<string, Unread>;
  notifPrefByChannel: Record<string, 'muted' | 'mentions'>;
  actions: {
    setGroups(g: GroupsState['groups']): void;
    removeGroup(id: string): void;
    bumpRevision(): void;
    setActiveGroup(id: string | null): void;
    setActiveChannel(id: string | null): void;
    setChannels(groupId: string, list: ChannelRef[]): void;
    setMembers(groupId: string, list: unknown[]): void;
    setPermissions(groupId: string, p: unknown): void;
    incrementUnread(channelId: string, isMention: boolean): void;
    clearUnread(channelId: string): void;
    setChannelNotifPref(channelId: string, pref: 'all' | 'muted' | 'mentions'): void;
    groupOfChannel(channelId: string): string | null;
    reset(): void;
  };
}

const defaults = () => ({
  groups: [] as GroupSummary[], groupsRevision: 0, activeGroupId: null, activeChannelId: null,
  channelsByGroup: {}, membersByGroup: {}, permissionsByGroup: {}, unreadByChannel: {}, notifPrefByChannel: {},
});

export const useGroupsStore = create<GroupsState>()((set, get) => ({
  ...defaults(),
  actions: {
    setGroups: (groups) => set({ groups }),
    removeGroup: (id) =>
      set((s) => ({
        groups: s.groups.filter((g) => g.id !== id),
        groupsRevision: s.groupsRevision + 1,
        activeGroupId: s.activeGroupId === id ? null : s.activeGroupId,
      })),
    bumpRevision: () => set((s) => ({ groupsRevision: s.groupsRevision + 1 })),
    setActiveGroup: (activeGroupId) => set({ activeGroupId }),
    setActiveChannel: (id) =>
      set((s) => {
        const unreadByChannel = { ...s.unreadByChannel };
        if (id) delete unreadByChannel[id];
        return { activeChannelId: id, unreadByChannel };
      }),
    setChannels: (groupId, list) => set((s) => ({ channelsByGroup: { ...s.channelsByGroup, [groupId]: list } })),
    setMembers: (groupId, list) => set((s) => ({ membersByGroup: { ...s.membersByGroup, [groupId]: list } })),
    setPermissions: (groupId, p) => set((s) => ({ permissionsByGroup: { ...s.permissionsByGroup, [groupId]: p } })),
    incrementUnread: (channelId, isMention) =>
      set((s) => {
        const prev = s.unreadByChannel[channelId] ?? { count: 0, mention: false };
        return { unreadByChannel: { ...s.unreadByChannel, [channelId]: { count: prev.count + 1, mention: prev.mention || isMention } } };
      }),
    clearUnread: (channelId) =>
      set((s) => {
        const unreadByChannel = { ...s.unreadByChannel };
        delete unreadByChannel[channelId];
        return { unreadByChannel };
      }),
    setChannelNotifPref: (channelId, pref) =>
      set((s) => {
        const notifPrefByChannel = { ...s.notifPrefByChannel };
        if (pref === 'all') delete notifPrefByChannel[channelId];
        else notifPrefByChannel[channelId] = pref;
        return { notifPrefByChannel };
      }),
    groupOfChannel: (channelId) => {
      for (const [gid, list] of Object.entries(get().channelsByGroup)) if (list.some((c) => c.id === channelId)) return gid;
      return null;
    },
    reset: () => set(defaults()),
  },
}));

// The next account starts with no group of the previous one loaded.
onAccountSwitch(() => useGroupsStore.getState().actions.reset());
