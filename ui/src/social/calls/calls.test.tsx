import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readIncoming, readSeen, ringOutcome, SEEN_KEY, takeUnseen } from './logic';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  sessionStorage.clear();
  vi.resetModules();
});

describe('call rules', () => {
  it('reads incoming calls and drops rows without a usable id', () => {
    expect(readIncoming([
      { call_session_id: 30064771080, from_user: 7, from_pseudo: 'kai', from_avatar: null, video: true, created_at: 'x' },
      { call_session_id: 0, from_user: 8, from_pseudo: '', from_avatar: '', video: false, created_at: '' },
      { call_session_id: 5, from_user: 9, from_pseudo: '', from_avatar: '', video: false, created_at: '' },
    ])).toEqual([
      { sessionId: 30064771080, fromUser: '7', fromPseudo: 'kai', fromAvatar: null, video: true },
      { sessionId: 5, fromUser: '9', fromPseudo: 'User 9', fromAvatar: null, video: false },
    ]);
    expect(readIncoming([])).toEqual([]);
  });

  it('announces a call once per browser session; an unreadable seen set reads as empty', () => {
    const call = readIncoming([{ call_session_id: 12, from_user: 3, from_pseudo: 'a', from_avatar: null, video: false, created_at: '' }]);
    expect(takeUnseen(call).map((c) => c.sessionId)).toEqual([12]);
    expect(takeUnseen(call)).toEqual([]);
    sessionStorage.setItem(SEEN_KEY, '[12, "13", null]');
    expect(readSeen()).toEqual([12]);
    sessionStorage.setItem(SEEN_KEY, '{oops');
    expect(readSeen()).toEqual([]);
  });

  it('reads a ring status as the caller does', () => {
    expect(['ringing', 'accepted', 'declined', 'cancelled', 'ended', 42].map(ringOutcome)).toEqual(['waiting', 'waiting', 'declined', 'unanswered', 'unanswered', 'waiting']);
  });
});

async function setUp(opts: { inbox?: unknown[] } = {}) {
  // The peer connections are the voice engine's own tests; here it stands still.
  vi.doMock('../../shell/voice/engine', () => ({
    useVoiceEngine: () => ({ remotes: [], localReady: false, micError: null, localAudioTrack: null, peerStates: {}, connections: () => new Map(), sendInputToPeer: () => undefined, onInputMessage: () => () => undefined }),
  }));
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  const row = (id: number) => ({ call_session_id: 30064771080, user_id: id, pseudo: id === 7 ? 'kai' : 'mira', avatar_url: null, muted: false, deafened: false, joined_at: '', last_ping_at: '' });
  let present: ReturnType<typeof row>[] = [];
  let inbox = opts.inbox ?? [];
  let status = 'ringing';
  b.handle('call_inbox', () => inbox)
    .handle('call_ring', () => 30064771080)
    .handle('call_ring_status', () => status)
    .handle('call_respond', () => null)
    .handle('call_hangup', () => null)
    .handle('call_voice_join', () => (present = [...present.filter((p) => p.user_id !== 7), row(7)]))
    .handle('call_voice_list', () => present)
    .handle('call_voice_ping', () => null)
    .handle('call_voice_set_state', () => null)
    .handle('call_voice_consume_signals', () => [])
    .handle('call_voice_send_signal', () => null);
  const { useCallsStore, startCall } = await import('../stores/calls');
  const { CallOverlay } = await import('./CallOverlay');
  const { Toaster } = await import('../../app/Toaster');
  render(<><Toaster /><CallOverlay /></>);
  return {
    b, useCallsStore, startCall, row,
    setPresent: (p: ReturnType<typeof row>[]) => (present = p),
    setInbox: (i: unknown[]) => (inbox = i),
    setStatus: (s: string) => (status = s),
  };
}

const incoming = { call_session_id: 30064771080, from_user: 8, from_pseudo: 'mira', from_avatar: null, video: false, created_at: '' };

describe('call overlay', () => {
  it('announces an incoming call once and answers it from the toast', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, useCallsStore, setPresent, row } = await setUp({ inbox: [incoming] });
    expect(await screen.findByText('mira t\'appelle')).toBeTruthy();
    expect(screen.getByText('Appel audio entrant')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(screen.getAllByText('mira t\'appelle')).toHaveLength(1);
    setPresent([row(8)]);
    act(() => screen.getByRole('button', { name: 'Répondre' }).click());
    await waitFor(() => expect(useCallsStore.getState().active).toMatchObject({ sessionId: 30064771080, peerId: '8', isCaller: false }));
    expect(b.callsOf('call_respond')).toEqual([{ token: 'tok', callSessionId: 30064771080, accept: true }]);
    await waitFor(() => expect(screen.getByTestId('call-state').textContent).toBe('Connecté'));
    expect(b.callsOf('call_voice_join')).toEqual([{ token: 'tok', callSessionId: 30064771080 }]);
  });

  it('declines at once a second call that rings during a call, without showing it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, startCall, setInbox } = await setUp();
    act(() => void startCall('8', { pseudo: 'mira' }));
    await waitFor(() => expect(b.callsOf('call_ring')).toHaveLength(1));
    setInbox([{ ...incoming, call_session_id: 99, from_user: 9, from_pseudo: 'zed' }]);
    await act(() => vi.advanceTimersByTimeAsync(3000));
    await waitFor(() => expect(b.callsOf('call_respond')).toEqual([{ token: 'tok', callSessionId: 99, accept: false }]));
    expect(screen.queryByText('zed t\'appelle')).toBeNull();
  });

  it('rings the peer once, then a refusal shows within one status cycle and clears the call', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, useCallsStore, startCall, setStatus } = await setUp();
    act(() => void startCall(8, { pseudo: 'mira', video: false }));
    expect(startCall(9)).toBe(false);
    await waitFor(() => expect(useCallsStore.getState().active?.sessionId).toBe(30064771080));
    expect(b.callsOf('call_ring')).toEqual([{ token: 'tok', peerUserId: 8, video: false }]);
    expect(screen.getByTestId('call-state').textContent).toBe('Appel en cours…');
    setStatus('declined');
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(await screen.findByText('Appel refusé')).toBeTruthy();
    expect(screen.getByText('mira n\'a pas rejoint l\'appel.')).toBeTruthy();
    await waitFor(() => expect(useCallsStore.getState().active).toBeNull());
    expect(b.callsOf('call_hangup')).toEqual([{ token: 'tok', callSessionId: 30064771080 }]);
  });

  it('a refused ring shows the back end sentence and clears the call', async () => {
    const { b, useCallsStore, startCall } = await setUp();
    b.fail('call_ring', 'Vous n\'êtes pas amis.');
    act(() => void startCall('8', { pseudo: 'mira' }));
    expect(await screen.findByText('Appel impossible')).toBeTruthy();
    expect(screen.getByText('Vous n\'êtes pas amis.')).toBeTruthy();
    await waitFor(() => expect(useCallsStore.getState().active).toBeNull());
  });

  it('the peer hanging up ends the call with "Appel terminé"; deafen then undeafen keeps the microphone muted', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, useCallsStore, startCall, setPresent, row } = await setUp();
    setPresent([row(8)]);
    act(() => void startCall('8', { pseudo: 'mira' }));
    await waitFor(() => expect(screen.getByTestId('call-state').textContent).toBe('Connecté'));
    act(() => screen.getByTestId('call-deafen').click());
    expect(b.callsOf('call_voice_set_state').at(-1)).toEqual({ token: 'tok', callSessionId: 30064771080, muted: true, deafened: true });
    act(() => screen.getByTestId('call-deafen').click());
    expect(b.callsOf('call_voice_set_state').at(-1)).toEqual({ token: 'tok', callSessionId: 30064771080, muted: true, deafened: false });
    b.fail('call_voice_list', 'Cet appel n\'est plus disponible.');
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(await screen.findByText('Appel terminé')).toBeTruthy();
    expect(screen.getByText('mira a raccroché.')).toBeTruthy();
    await waitFor(() => expect(useCallsStore.getState().active).toBeNull());
  });

  it('the peer hanging up ends the call in another language too (the refusal told by its key)', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, useCallsStore, startCall, setPresent, row } = await setUp();
    const { initI18n } = await import('../../shell/i18n');
    const { loadRefusals } = await import('../../shell/refusals');
    await initI18n().changeLanguage('en');
    try {
      await loadRefusals('en');
      setPresent([row(8)]);
      act(() => void startCall('8', { pseudo: 'mira' }));
      await waitFor(() => expect(screen.getByTestId('call-state').textContent).toBe('Connected'));
      b.fail('call_voice_list', 'Cet appel n\'est plus disponible.');
      await act(() => vi.advanceTimersByTimeAsync(3000));
      await waitFor(() => expect(useCallsStore.getState().active).toBeNull());
    } finally {
      await initI18n().changeLanguage('fr');
    }
  });

  it('hanging up tells the back end and closes the overlay', async () => {
    const { b, useCallsStore, startCall, setPresent, row } = await setUp();
    setPresent([row(8)]);
    act(() => void startCall('8', { pseudo: 'mira' }));
    await waitFor(() => expect(screen.getByTestId('call-hangup')).toBeTruthy());
    act(() => screen.getByTestId('call-hangup').click());
    await waitFor(() => expect(useCallsStore.getState().active).toBeNull());
    expect(b.callsOf('call_hangup')).toEqual([{ token: 'tok', callSessionId: 30064771080 }]);
    expect(screen.queryByTestId('call-overlay')).toBeNull();
  });
});
