// The viewer's own groups, opening a group's page and a group joined from the
// discover panel, through the groups' store: the groups area serves it from
// its index.ts, so the social screens never import that area. Until it does,
// the viewer has no group and selecting or joining one tells nobody.
import { useNavigationStore } from '../../shell/stores/navigation';

/** What the social screens read and do of the groups' store. */
export interface GroupsView {
  groups: readonly { id: string; name: string }[];
  actions: { setActiveGroup(id: string): void; bumpRevision(): void };
}

/** The groups' store: a hook reading what `pick` selects, and its state now. */
export interface GroupsSource {
  <T>(pick: (s: GroupsView) => T): T;
  getState(): GroupsView;
}

const none: GroupsView = { groups: [], actions: { setActiveGroup: () => undefined, bumpRevision: () => undefined } };
let groups: GroupsSource = Object.assign(<T,>(pick: (s: GroupsView) => T) => pick(none), { getState: () => none });

/** Serves the groups' store (serving again replaces it). */
export function serveGroups(store: GroupsSource) {
  groups = store;
}

/** The viewer's groups, followed by the screen that calls it (a hook). */
export const useOwnGroups = () => groups((s) => s.groups);
/** The viewer's groups now. */
export const ownGroups = () => groups.getState().groups;
/** A group was joined from a social screen: the groups' list reads again. */
export const groupJoined = () => groups.getState().actions.bumpRevision();

/** Makes group `id` the open group (the caller shows the groups tab). */
export const selectGroup = (id: string) => groups.getState().actions.setActiveGroup(id);

/** Opens group `id`'s page on the groups screen. */
export function openGroup(id: string) {
  selectGroup(id);
  useNavigationStore.getState().actions.setNavTab('groupes');
}
