// What the groups and streaming areas serve social's screens, as those
// screens use it: a resolved QR link and a post's group tag open the group or
// the media hub's section through the areas' registrations.
import { beforeEach, describe, expect, it } from 'vitest';
import { useGroupsStore } from '../groups';
import { useNavigationStore } from '../shell/stores/navigation';
import { useMediaSectionStore } from '../streaming';
import { openQrTarget } from './journals/qr';
import { openGroupByTag } from './posts/PostList';

const group = (id: string, name: string) => ({ id, name, iconUrl: null, ownerId: null, bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' as const });

beforeEach(() => {
  localStorage.clear();
  useNavigationStore.getState().actions.reset();
  useGroupsStore.getState().actions.reset();
  useGroupsStore.setState({ groups: [group('g1', 'Les Lions'), group('g2', ' Ranked ')] });
  useMediaSectionStore.getState().openSection('discover');
});

const where = () => {
  const nav = useNavigationStore.getState();
  const media = useMediaSectionStore.getState();
  return { scope: nav.scope, navTab: nav.navTab, group: useGroupsStore.getState().activeGroupId, section: media.activeSection, sub: media.activeSubSection[media.activeSection] ?? null };
};

describe('a resolved link', () => {
  it.each([
    ['a group', 'group', { scope: 'globe', navTab: 'groupes', group: 'g9', section: 'discover', sub: null }],
    ['a journal', 'journal', { scope: 'media', navTab: 'home', group: null, section: 'write', sub: 'journals' }],
    ['a TV channel', 'tv_channel', { scope: 'media', navTab: 'home', group: null, section: 'videos', sub: 'highlights' }],
    ['a video', 'video', { scope: 'media', navTab: 'home', group: null, section: 'discover', sub: null }],
  ])('opens %s', (_, entityType, want) => {
    expect(openQrTarget({ entityType, entityId: 'g9' })).toBe(true);
    expect(where()).toEqual(want);
  });
});

describe("a post's group tag", () => {
  it.each([
    ['names a group in another case', '#les lions', 'g1', 'groupes'],
    ['names a group whose name has spaces around it', 'RANKED', 'g2', 'groupes'],
    ['names no group of the user', '#inconnu', null, 'globe'],
  ])('%s', (_, tag, wantGroup, wantTab) => {
    openGroupByTag(tag);
    expect([useGroupsStore.getState().activeGroupId, useNavigationStore.getState().navTab]).toEqual([wantGroup, wantTab]);
  });
});
