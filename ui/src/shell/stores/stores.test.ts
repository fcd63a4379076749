import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('settings store', () => {
  it.each([
    [{ theme: 'light' }, 1, 'dark'],
    [{ theme: 'daltonien' }, 1, 'daltonien'],
    [{ theme: 'dark' }, 2, 'dark'],
  ])('migrates stored %j of version %i', async (state, version, expected) => {
    localStorage.setItem('qu3nzo:settings', JSON.stringify({ state, version }));
    const { useSettingsStore } = await import('./settings');
    expect(useSettingsStore.getState().theme).toBe(expected);
  });

  it('clamps and rounds on the setters', async () => {
    const { useSettingsStore } = await import('./settings');
    const a = useSettingsStore.getState().actions;
    a.setUiZoom(2);
    a.setAiMaxTokens(100);
    a.setStreamDelaySec(12.6);
    a.setMasterVolume(-3);
    const s = useSettingsStore.getState();
    expect([s.uiZoom, s.aiMaxTokens, s.streamDelaySec, s.masterVolume]).toEqual([1.5, 256, 13, 0]);
  });

  it('offers one setter per field, clamped where a range applies', async () => {
    const { useSettingsStore } = await import('./settings');
    const a = useSettingsStore.getState().actions;
    a.setVideoFps(60);
    a.setDmPolicy('everyone');
    a.setPttKey('F8');
    a.setShareGamepadEnabled(false);
    a.setNoiseGateThreshold(3);
    a.setNotificationSoundVolume(-1);
    a.setAiTemperature(5);
    expect(useSettingsStore.getState()).toMatchObject({
      videoFps: 60, dmPolicy: 'everyone', pttKey: 'F8', shareGamepadEnabled: false, noiseGateThreshold: 1, notificationSoundVolume: 0, aiTemperature: 2,
    });
    a.reset();
    expect(useSettingsStore.getState()).toMatchObject({ videoFps: 30, dmPolicy: 'friends', noiseGateThreshold: 0.35 });
  });

  it('persists {state, version} with blocked users and muted words, without the server-kept privacy fields', async () => {
    const { useSettingsStore } = await import('./settings');
    const a = useSettingsStore.getState().actions;
    a.blockUser('7');
    a.blockUser('7');
    a.addMutedKeyword('  Spoiler ');
    a.set('dmPolicy', 'nobody');
    a.setTheme('daltonien');
    const stored = JSON.parse(localStorage.getItem('qu3nzo:settings')!);
    expect(stored.version).toBe(2);
    expect(stored.state.theme).toBe('daltonien');
    for (const k of ['dmPolicy', 'profileVisibility', 'actions']) expect(stored.state).not.toHaveProperty(k);
    expect(stored.state.blockedUserIds).toEqual(['7']);
    expect(stored.state.mutedKeywords).toEqual(['spoiler']);
    // A restart loses no block and no muted word.
    vi.resetModules();
    const again = (await import('./settings')).useSettingsStore.getState();
    expect([again.blockedUserIds, again.mutedKeywords]).toEqual([['7'], ['spoiler']]);
  });

  it('brings the previous privacy choices back with the error when saving fails', async () => {
    const { installBridgeDouble } = await import('../bridge/double');
    const b = installBridgeDouble();
    (await import('./auth')).useAuthStore.setState({ token: 'tok' });
    const { useSettingsStore } = await import('./settings');
    b.fail('privacy_update', 'privacy_update: connexion perdue');
    await expect(useSettingsStore.getState().actions.updatePrivacy({ profileVisibility: 'private', showOnlineStatus: false })).rejects.toThrow('privacy_update: connexion perdue');
    expect(useSettingsStore.getState()).toMatchObject({ profileVisibility: 'public', showOnlineStatus: true });
    // A saved change shows what the server answered.
    b.handle('privacy_update', () => ({ profile_visibility: 'friends', show_online_status: false, friend_request_policy: 'nobody', dm_policy: 'friends', searchable_in_discover: true, read_receipts: true, family_safe_mode: false, post_default_visibility: 'public' }));
    await useSettingsStore.getState().actions.updatePrivacy({ profileVisibility: 'friends', showOnlineStatus: false });
    expect(useSettingsStore.getState()).toMatchObject({ profileVisibility: 'friends', showOnlineStatus: false, friendRequestPolicy: 'nobody' });
    expect(b.callsOf('privacy_update')[1]).toEqual({ token: 'tok', data: { profile_visibility: 'friends', show_online_status: false, friend_request_policy: 'everyone', dm_policy: 'friends', searchable_in_discover: true, read_receipts: true, family_safe_mode: false, post_default_visibility: 'public' } });
  });

  it('ignores an unreadable stored value', async () => {
    localStorage.setItem('qu3nzo:settings', '{not json');
    const { useSettingsStore } = await import('./settings');
    expect(useSettingsStore.getState().uiZoom).toBe(1);
  });

  it('maps the back end privacy spelling with fallbacks', async () => {
    const { privacyFromBackend } = await import('./settings');
    expect(privacyFromBackend({
      profile_visibility: 'friends', show_online_status: true, friend_request_policy: 'nobody', dm_policy: 'weird', searchable_in_discover: true, read_receipts: true, family_safe_mode: true,
      post_default_visibility: 'everyone',
    })).toMatchObject({
      profileVisibility: 'friends', dmPolicy: 'friends', friendRequestPolicy: 'nobody', familySafeMode: true, postDefaultVisibility: 'public',
    });
  });
});

describe('presence store', () => {
  it('cuts, deduplicates and bounds the recent messages', async () => {
    const { usePresenceStore } = await import('../../social');
    (await import('./accountScope')).switchAccount('7');
    const a = usePresenceStore.getState().actions;
    a.setPersonalMessage('x'.repeat(100));
    expect(usePresenceStore.getState().personalMessage).toHaveLength(80);
    a.setPersonalMessage('gg');
    a.setPersonalMessage('gg');
    expect(usePresenceStore.getState().recentMessages.filter((m) => m === 'gg')).toHaveLength(1);
    for (const m of ['a', 'b', 'c', 'd', 'e']) a.setPersonalMessage(m);
    expect(usePresenceStore.getState().recentMessages).toEqual(['e', 'd', 'c', 'b', 'a']);
    expect(JSON.parse(localStorage.getItem('qu3nzo.presence@7')!).version).toBe(1);
  });
});

describe('persisted stores', () => {
  it('keep their actions from code when the stored value holds an actions entry', async () => {
    localStorage.setItem('qu3nzo.presence@7', JSON.stringify({ state: { actions: null, personalMessage: 'gg' }, version: 1 }));
    const { usePresenceStore } = await import('../../social');
    (await import('./accountScope')).switchAccount('7');
    expect(usePresenceStore.getState().personalMessage).toBe('gg');
    usePresenceStore.getState().actions.setStatus('busy');
    expect(usePresenceStore.getState().status).toBe('busy');
  });
});

describe('data kept per account', () => {
  it('gives each account its own status, profiles, trust and tier, and drops copies of unknown owner', async () => {
    localStorage.setItem('qu3nzo.presence', JSON.stringify({ state: { status: 'busy' }, version: 1 }));
    const { usePresenceStore } = await import('../../social');
    const { useProfilesStore, minimalProfile } = await import('../../social');
    const { usePermissionsStore } = await import('../../accounts');
    const { useTrustStore } = await import('../../accounts');
    const { useFriendsStore } = await import('../../social');
    const { switchAccount, onAccountSwitch } = await import('./accountScope');
    // The unscoped copy an earlier version wrote belongs to nobody known.
    expect(localStorage.getItem('qu3nzo.presence')).toBeNull();
    expect(usePresenceStore.getState().status).toBe('online');
    const seen: [string | null, string | null][] = [];
    onAccountSwitch((next, previous) => seen.push([next, previous]));

    switchAccount('1');
    usePresenceStore.getState().actions.setStatus('busy');
    useProfilesStore.getState().actions.setProfile(minimalProfile('1', 'Ana'));
    usePermissionsStore.getState().actions.setStaffRole('admin');
    useTrustStore.getState().actions.applyImpact(-20, 'test', 'test');
    const anaTrust = useTrustStore.getState();
    useFriendsStore.getState().actions.setPresence('9', 'online');

    switchAccount(null);
    switchAccount('2');
    expect(usePresenceStore.getState().status).toBe('online');
    expect(useProfilesStore.getState().profilesById).toEqual({});
    expect(usePermissionsStore.getState().staffRole).toBeNull();
    expect(useTrustStore.getState()).not.toEqual(anaTrust);
    expect(useFriendsStore.getState().presence).toEqual({});
    expect(Object.keys(localStorage).filter((k) => k.endsWith('@2') && localStorage.getItem(k)!.includes('Ana'))).toEqual([]);

    switchAccount(null);
    switchAccount('1');
    expect(usePresenceStore.getState().status).toBe('busy');
    expect(useProfilesStore.getState().profilesById['1']?.nickname).toBe('Ana');
    expect(usePermissionsStore.getState().staffRole).toBe('admin');
    expect(seen).toEqual([['1', null], [null, '1'], ['2', null], [null, '2'], ['1', null]]);
  });
});

describe('groups store', () => {
  it('keeps mentions sticky and removes an "all" preference', async () => {
    const { useGroupsStore } = await import('../../groups');
    const a = useGroupsStore.getState().actions;
    a.incrementUnread('c', true);
    a.incrementUnread('c', false);
    expect(useGroupsStore.getState().unreadByChannel.c).toEqual({ count: 2, mention: true });
    a.setChannelNotifPref('c', 'muted');
    a.setChannelNotifPref('c', 'all');
    expect(useGroupsStore.getState().notifPrefByChannel).toEqual({});
  });
});

describe('navigation store', () => {
  it('closes a main view when the scope changes and stamps repeated party requests', async () => {
    const { useNavigationStore } = await import('./navigation');
    const a = useNavigationStore.getState().actions;
    a.setMainView('tickets');
    a.setScope('servers');
    expect(useNavigationStore.getState()).toMatchObject({ scope: 'servers', navTab: 'home', mainView: null });
    a.requestOpenParty('p1');
    const first = useNavigationStore.getState().pendingPartyOpen!.stamp;
    a.consumePartyOpen();
    a.requestOpenParty('p1');
    expect(useNavigationStore.getState().pendingPartyOpen!.stamp).toBeGreaterThan(first);
  });

  it('leaves an open application for a tab, and lights the Globe tab for the globe scope', async () => {
    const { useNavigationStore } = await import('./navigation');
    const a = useNavigationStore.getState().actions;
    a.setMainView('rustplus');
    a.setNavTab('groupes');
    expect(useNavigationStore.getState()).toMatchObject({ navTab: 'groupes', mainView: null });
    a.setScope('media');
    expect(useNavigationStore.getState().navTab).toBe('home');
    a.setScope('globe');
    expect(useNavigationStore.getState()).toMatchObject({ scope: 'globe', navTab: 'globe' });
  });
});

describe('theme store', () => {
  it('writes only its listed fields under its key', async () => {
    const { useThemeStore } = await import('./theme');
    const a = useThemeStore.getState().actions;
    a.setPaletteTheme('neon');
    a.setSlotOverride('gold', '#123456');
    a.toggleSlotLock('gold');
    a.setIsExtracting(true);
    const stored = JSON.parse(localStorage.getItem('qu3nzo-theme-v13')!);
    expect(Object.keys(stored.state).sort()).toEqual(['headerWallpaper', 'paletteIndex', 'paletteTheme', 'slotLocks', 'slotOverrides', 'wallpaperVisible']);
    a.clearSlotOverride('gold');
    expect(useThemeStore.getState().slotLocks.gold).toBe(false);
  });
});

describe('permissions store', () => {
  it('keeps the first promotion time and clamps trust', async () => {
    const { usePermissionsStore } = await import('../../accounts');
    const a = usePermissionsStore.getState().actions;
    a.promoteTo('contributor');
    const at = usePermissionsStore.getState().lastPromotionAt;
    a.promoteTo('contributor');
    expect(usePermissionsStore.getState().lastPromotionAt).toBe(at);
    a.setTrustScore(140.4);
    expect(usePermissionsStore.getState().trustScore).toBe(100);
  });
});

describe('onboarding store', () => {
  it('remembers a skip across reloads and replays from the first step', async () => {
    const { useOnboardingStore } = await import('./onboarding');
    useOnboardingStore.getState().actions.skip();
    vi.resetModules();
    const again = (await import('./onboarding')).useOnboardingStore;
    expect(again.getState()).toMatchObject({ completed: true, skipped: true });
    again.getState().actions.replay();
    expect(again.getState()).toMatchObject({ completed: false, currentIndex: 0, visible: true });
  });
});

describe('live stream store', () => {
  it('keeps at most 200 followers, newest first without duplicates, and starts each stream afresh', async () => {
    const { useLiveStreamStore } = await import('./liveStream');
    const a = useLiveStreamStore.getState().actions;
    for (let i = 0; i < 205; i++) a.addFollower({ id: String(i) });
    a.addFollower({ id: '100' });
    const ids = useLiveStreamStore.getState().followers.map((f) => f.id);
    expect(ids).toHaveLength(200);
    expect(ids.slice(0, 2)).toEqual(['100', '204']);
    expect(ids.filter((id) => id === '100')).toHaveLength(1);
    a.setMicMuted(true);
    a.setNetwork({ rttMs: 40 });
    a.setLive('s1', 'cs2');
    expect(useLiveStreamStore.getState()).toMatchObject({ status: 'live', streamId: 's1', game: 'cs2', followers: [], network: null, micMuted: false, audioMuted: false });
    expect(useLiveStreamStore.getState().startedAt).toEqual(expect.any(Number));
  });

  it('mutes through the audio controls when present, else through the local audio tracks', async () => {
    const { useLiveStreamStore } = await import('./liveStream');
    const a = useLiveStreamStore.getState().actions;
    const track = { enabled: true };
    a.setLocalStream({ getAudioTracks: () => [track] } as unknown as MediaStream);
    a.setMicMuted(true);
    expect(track.enabled).toBe(false);
    const controls = { setMicMuted: vi.fn() };
    a.setAudioControls(controls);
    a.setMicMuted(false);
    expect(controls.setMicMuted).toHaveBeenCalledWith(false);
    expect(track.enabled).toBe(false);
    expect(useLiveStreamStore.getState().micMuted).toBe(false);
  });
});
