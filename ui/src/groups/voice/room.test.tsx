import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readPresences, readStreams, serverFlags, streamsByChannel, toggledDeaf } from './logic';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('voice rules', () => {
  it('deafening mutes; hearing again keeps the microphone muted', () => {
    expect(toggledDeaf({ muted: false, deafened: false })).toEqual({ muted: true, deafened: true });
    expect(toggledDeaf({ muted: true, deafened: true })).toEqual({ muted: true, deafened: false });
  });

  it('takes the server flags of the caller when they differ', () => {
    const rows = readPresences([{ user_id: 7, pseudo: 'kai', avatar_url: null, muted: true, deafened: false }, { user_id: 8, pseudo: '', avatar_url: '', muted: false, deafened: false }]);
    expect(rows).toEqual([{ userId: '7', pseudo: 'kai', avatarUrl: null, muted: true, deafened: false }, { userId: '8', pseudo: 'User 8', avatarUrl: null, muted: false, deafened: false }]);
    expect(serverFlags(rows, '7', { muted: false, deafened: false })).toEqual({ muted: true, deafened: false });
    expect(serverFlags(rows, '7', { muted: true, deafened: false })).toBeNull();
    expect(serverFlags(rows, '8', { muted: false, deafened: false })).toBeNull();
  });

  it('groups the live publishers by channel', () => {
    const rows = readStreams([
      { channel_id: '5', channel_name: 'salon', user_id: 7, user_pseudo: 'kai', user_avatar: null, with_webcam: true, started_at: 'x' },
      { channel_id: 'lobby', channel_name: null, user_id: 8, user_pseudo: 'mira', user_avatar: null, with_webcam: false, started_at: 'y' },
      { channel_id: '5', channel_name: 'salon', user_id: 9, user_pseudo: 'zed', user_avatar: null, with_webcam: false, started_at: 'z' },
    ]);
    expect(streamsByChannel(rows).map((c) => [c.channelName, c.streams.map((s) => s.pseudo)])).toEqual([['salon', ['kai', 'zed']], ['lobby', ['mira']]]);
  });

  it('keeps personal volumes in 5 % steps between 0 and 200 %', async () => {
    const { usePersonalAudioStore } = await import('./personalAudio');
    const s = usePersonalAudioStore.getState();
    s.setVolume('8', 1.234);
    s.setMuted('8', true);
    s.setVolume('9', 7);
    expect(usePersonalAudioStore.getState().byUserId).toEqual({ '8': { volume: 1.25, muted: true }, '9': { volume: 2, muted: false } });
    expect(JSON.parse(localStorage.getItem('qu3nzo.member-personal-settings.v1') ?? '{}').state.byUserId['8'].volume).toBe(1.25);
  });
});

async function setUp(opts: { ptt?: boolean } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  const { useSettingsStore } = await import('../../shell/stores/settings');
  useSettingsStore.setState({ pttEnabled: !!opts.ptt });
  const row = (id: number, muted = false, deafened = false) => ({ channel_id: 5, user_id: id, pseudo: id === 7 ? 'kai' : 'mira', avatar_url: null, muted, deafened, joined_at: '', last_ping_at: '' });
  let present: ReturnType<typeof row>[] = [];
  b.handle('group_voice_list', () => present)
    .handle('group_voice_join', () => (present = [row(7)]))
    .handle('group_voice_leave', () => {
      present = [];
      return null;
    })
    .handle('group_voice_ping', () => null)
    .handle('group_voice_set_state', (a) => {
      present = present.map((p) => (p.user_id === 7 ? { ...p, muted: a!.muted as boolean, deafened: a!.deafened as boolean } : p));
      return null;
    })
    .handle('group_voice_consume_signals', () => [])
    .handle('plugin:window|create', () => null)
    .handle('plugin:window|close', () => null)
    .handle('plugin:event|emit', () => null)
    .handle('plugin:global-shortcut|register', () => null)
    .handle('plugin:global-shortcut|unregister', () => null);
  const { useVoiceRoom } = await import('./useVoiceRoom');
  const group = { id: 'G1', name: 'Crew', iconUrl: null, ownerId: '7', bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' as const };
  const channel = { id: '5', groupId: 'G1', name: 'salon', type: 'voice' as const, topic: null, position: 0, categoryId: null, unreadCount: 0, emoji: null, color: null };
  const hook = renderHook(() => useVoiceRoom(group, channel));
  const { useActiveVoiceStore } = await import('../../shell/voice/activeVoice');
  const { useRecentVoiceStore } = await import('../stores/lists');
  return { b, hook, useActiveVoiceStore, useRecentVoiceStore, setPresent: (p: ReturnType<typeof row>[]) => (present = p), present: () => present, row };
}

describe('voice room connection', () => {
  it('reads the room at once, joins with the overlay and the bar, and leaves once when the view closes', async () => {
    const { b, hook, useActiveVoiceStore, useRecentVoiceStore } = await setUp();
    await waitFor(() => expect(hook.result.current.presences).toEqual([]));
    expect(b.callsOf('group_voice_list')[0]).toEqual({ token: 'tok', channelId: 5 });
    await act(() => hook.result.current.join());
    expect(hook.result.current.inChannel).toBe(true);
    expect(useRecentVoiceStore.getState().recent[0]).toMatchObject({ groupId: 'G1', channelId: '5', groupName: 'Crew', channelName: 'salon' });
    await waitFor(() => expect(useActiveVoiceStore.getState()).toMatchObject({ active: true, source: 'group', channelName: 'salon' }));
    expect(b.callsOf('plugin:window|create')).toEqual([expect.objectContaining({ label: 'voice-overlay', value: expect.objectContaining({ alwaysOnTop: true, width: 230, height: 220 }) })]);
    await waitFor(() => expect(b.callsOf('plugin:event|emit').some((a) => a!.event === 'voice-overlay-update' && (a!.payload as { channelName: string }).channelName === 'salon')).toBe(true));
    // The overlay asks again once mounted.
    const before = b.callsOf('plugin:event|emit').length;
    act(() => b.emit('voice-overlay-ready', null));
    await waitFor(() => expect(b.callsOf('plugin:event|emit').length).toBe(before + 1));
    hook.unmount();
    expect(b.callsOf('group_voice_leave')).toEqual([{ token: 'tok', channelId: 5 }]);
    expect(b.callsOf('plugin:window|close')).toEqual([{ label: 'voice-overlay' }]);
    expect(useActiveVoiceStore.getState().active).toBe(false);
  });

  it('leaving sends one leave, even when the view closes right after', async () => {
    const { b, hook, useActiveVoiceStore } = await setUp();
    await act(() => hook.result.current.join());
    await act(() => hook.result.current.leave());
    expect(hook.result.current.inChannel).toBe(false);
    expect(useActiveVoiceStore.getState().active).toBe(false);
    hook.unmount();
    expect(b.callsOf('group_voice_leave')).toHaveLength(1);
  });

  it('a list read sent before the leave and answered after it does not put the caller back inside', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, hook, row } = await setUp();
    await act(() => hook.result.current.join());
    // The poll's next read is held while the leave goes through, then
    // answers the list as it was before.
    const held: ((rows: unknown) => void)[] = [];
    b.handle('group_voice_list', () => new Promise((resolve) => held.push(resolve)));
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(held.length).toBeGreaterThan(0);
    b.handle('group_voice_list', () => []);
    await act(() => hook.result.current.leave());
    expect(hook.result.current.inChannel).toBe(false);
    // The reads after it are slow: only the late answer comes meanwhile.
    b.handle('group_voice_list', () => new Promise(() => undefined));
    await act(async () => {
      for (const answer of held) answer([row(7)]);
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(hook.result.current.inChannel).toBe(false);
    hook.unmount();
    expect(b.callsOf('group_voice_leave')).toHaveLength(1);
  });

  it('a heartbeat on its way when leaving is answered before the leave goes, so it cannot store the presence again', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, hook, present, row } = await setUp();
    await act(() => hook.result.current.join());
    // The heartbeat is served late, as the server does: it stores the
    // presence again when it finds none.
    let serve: (() => void) | null = null;
    b.handle('group_voice_ping', () => new Promise((resolve) => (serve = () => {
      if (!present().some((p) => p.user_id === 7)) present().push(row(7));
      resolve(null);
    })));
    await act(() => vi.advanceTimersByTimeAsync(15000));
    expect(serve).not.toBeNull();
    const leaving = hook.result.current.leave();
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(b.callsOf('group_voice_leave')).toHaveLength(0);
    await act(async () => {
      serve!();
      await leaving;
    });
    expect(b.callsOf('group_voice_leave')).toHaveLength(1);
    expect(present()).toEqual([]);
    expect(hook.result.current.inChannel).toBe(false);
    hook.unmount();
  });

  it('reads the room with the window hidden only while inside it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let hidden = false;
    vi.spyOn(document, 'hidden', 'get').mockImplementation(() => hidden);
    const { b, hook } = await setUp();
    await waitFor(() => expect(hook.result.current.presences).toEqual([]));
    hidden = true;
    const outside = b.callsOf('group_voice_list').length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(b.callsOf('group_voice_list')).toHaveLength(outside);
    await act(() => hook.result.current.join());
    const inside = b.callsOf('group_voice_list').length;
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(b.callsOf('group_voice_list').length).toBeGreaterThanOrEqual(inside + 3);
    hook.unmount();
    vi.restoreAllMocks();
  });

  it('deafening mutes and tells the server; a mute from another device shows after the next read', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, hook, setPresent, row } = await setUp();
    await act(() => hook.result.current.join());
    act(() => hook.result.current.toggleDeaf());
    expect(b.callsOf('group_voice_set_state').at(-1)).toEqual({ token: 'tok', channelId: 5, muted: true, deafened: true });
    act(() => hook.result.current.toggleDeaf());
    expect(hook.result.current).toMatchObject({ muted: true, deafened: false });
    setPresent([row(7, false, false)]);
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(hook.result.current).toMatchObject({ muted: false, deafened: false });
    await act(() => vi.advanceTimersByTimeAsync(15000));
    expect(b.callsOf('group_voice_ping').length).toBeGreaterThan(0);
    hook.unmount();
  });

  it('with push-to-talk, joining starts muted, the held key speaks, and leaving unregisters it', async () => {
    const { b, hook } = await setUp({ ptt: true });
    await act(() => hook.result.current.join());
    await waitFor(() => expect(b.callsOf('plugin:global-shortcut|register')).toEqual([{ shortcuts: ['CommandOrControl+M'] }]));
    expect(hook.result.current.muted).toBe(true);
    act(() => b.emit('global-shortcut://event', { shortcut: 'CommandOrControl+M', state: 'Pressed' }));
    expect(hook.result.current.muted).toBe(false);
    act(() => b.emit('global-shortcut://event', { shortcut: 'CommandOrControl+M', state: 'Released' }));
    expect(hook.result.current.muted).toBe(true);
    await act(() => hook.result.current.leave());
    expect(b.callsOf('plugin:global-shortcut|unregister')).toEqual([{ shortcuts: ['CommandOrControl+M'] }]);
    hook.unmount();
  });

  it('toasts a refused join with the server sentence', async () => {
    const { b, hook } = await setUp();
    b.fail('group_voice_join', 'Tu es temporairement interdit de vocal. Consulte tes avertissements.');
    const { Toaster } = await import('../../app/Toaster');
    render(<Toaster />);
    await act(() => hook.result.current.join());
    expect(await screen.findByText('Connexion vocale refusée')).toBeTruthy();
    expect(screen.getByText('Tu es temporairement interdit de vocal. Consulte tes avertissements.')).toBeTruthy();
    expect(hook.result.current.inChannel).toBe(false);
    hook.unmount();
  });
});
