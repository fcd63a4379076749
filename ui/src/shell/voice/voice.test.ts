import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { speakingLine, useActiveVoiceStore } from './activeVoice';
import { captureFailure, micConstraints, webcamConstraints } from './capture';
import { qualityOf, readShortcutEvent } from './desktop';
import { iceServers, iceSettings } from './ice';
import { readSignals, videoSlots, VoiceMesh, WATCHDOG_MS, type SignalKind } from './mesh';
import { playbackVolume } from './RemoteAudio';
import { toneLevels } from './sounds';
import { nextSpeaking, waveformRms } from './speaking';

describe('ICE servers', () => {
  it('lists the public STUN server, then the relay when the build names one', () => {
    expect(iceServers({ voice: true }, iceSettings({}))).toEqual([{ urls: 'stun:stun.l.google.com:19302' }]);
    expect(iceServers({ voice: true }, iceSettings({ VITE_QZN_PUBLIC_STUN_URL: '' }))).toEqual([]);
    const relay = iceSettings({ VITE_QZN_RELAY_HOST: 'relay.example', VITE_QZN_RELAY_USERNAME: 'u', VITE_QZN_RELAY_CREDENTIAL: 'c' });
    expect(iceServers({ voice: true }, relay)).toEqual([
      { urls: 'stun:stun.l.google.com:19302' },
      { urls: 'stun:relay.example:3478' },
      { urls: ['turn:relay.example:3478?transport=udp', 'turn:relay.example:3478?transport=tcp'], username: 'u', credential: 'c' },
    ]);
    // Without the voice flag only the relay tiers get the TURN relay.
    expect(iceServers({ tier: 'normal' }, relay)).toHaveLength(2);
    expect(iceServers({ tier: 'contributor' }, relay)).toHaveLength(3);
  });

  const own = { enabled: true, host: '10.8.0.1', port: 3479, username: 'quenzo-ab12CD', credential: 'x'.repeat(24) };
  const ownEntries = (at: string) => [
    { urls: `stun:${at}` },
    { urls: [`turn:${at}?transport=udp`, `turn:${at}?transport=tcp`], username: own.username, credential: own.credential },
  ];
  const maker = iceSettings({ VITE_QZN_RELAY_HOST: 'relay.example', VITE_QZN_RELAY_USERNAME: 'u', VITE_QZN_RELAY_CREDENTIAL: 'c' });
  it.each([
    ['off: left out', { ...own, enabled: false }, iceSettings({}), [{ urls: 'stun:stun.l.google.com:19302' }]],
    ['on: second, after the public server', own, iceSettings({}), [{ urls: 'stun:stun.l.google.com:19302' }, ...ownEntries('10.8.0.1:3479')]],
    ['on, with the maker relay: before the maker', own, maker, [
      { urls: 'stun:stun.l.google.com:19302' },
      ...ownEntries('10.8.0.1:3479'),
      { urls: 'stun:relay.example:3478' },
      { urls: ['turn:relay.example:3478?transport=udp', 'turn:relay.example:3478?transport=tcp'], username: 'u', credential: 'c' },
    ]],
    ['on, without a public server: first', own, iceSettings({ VITE_QZN_PUBLIC_STUN_URL: '' }), ownEntries('10.8.0.1:3479')],
    ['on localhost', { ...own, host: 'localhost' }, iceSettings({ VITE_QZN_PUBLIC_STUN_URL: '' }), ownEntries('localhost:3479')],
    ['on an IPv6 address: in brackets', { ...own, host: '::1' }, iceSettings({ VITE_QZN_PUBLIC_STUN_URL: '' }), ownEntries('[::1]:3479')],
    // An address the browser could not read would make it refuse the whole list.
    ['on a host no address can carry: left out', { ...own, host: 'my relay' }, iceSettings({ VITE_QZN_PUBLIC_STUN_URL: '' }), []],
  ])("the user's relay %s", (_name, relaySettings, settings, expected) => {
    expect(iceServers({ voice: true }, settings, relaySettings)).toEqual(expected);
  });

  it("reads the user's relay from its settings by default", async () => {
    const { useTurnRelayStore } = await import('./turnRelay');
    const a = useTurnRelayStore.getState().actions;
    a.setHost('192.168.1.20');
    a.setPort(3480);
    expect(iceServers({ voice: true }, iceSettings({}))).toHaveLength(1);
    a.setEnabled(true);
    try {
      const { username, credential } = useTurnRelayStore.getState();
      expect(iceServers({ voice: true }, iceSettings({}))[2]).toEqual({ urls: ['turn:192.168.1.20:3480?transport=udp', 'turn:192.168.1.20:3480?transport=tcp'], username, credential });
    } finally {
      a.setEnabled(false);
    }
  });
});

describe('capture', () => {
  it.each([
    ['NotAllowedError', 'audio', 'denied', 'Permission micro refusée. Autorise-la dans les paramètres de ton système.'],
    ['DevicesNotFoundError', 'webcam', 'unavailable', 'Aucun caméra détecté.'],
    ['NotReadableError', 'webcam', 'unavailable', 'Caméra déjà utilisé(e) par une autre application.'],
    ['TrackStartError', 'screen', 'unavailable', "Partage d'écran déjà utilisé(e) par une autre application."],
    ['AbortError', 'screen', 'idle', null],
    ['OverconstrainedError', 'audio', 'unavailable', "Impossible d'accéder au micro."],
  ] as const)('%s on %s gives %s', (name, source, status, message) => {
    expect(captureFailure(Object.assign(new Error('x'), { name }), source)).toEqual({ status, message });
  });

  it('asks the chosen devices exactly and the resolution as an ideal', () => {
    expect(micConstraints('mic-2', false)).toEqual({ echoCancellation: true, noiseSuppression: false, autoGainControl: true, deviceId: { exact: 'mic-2' } });
    expect(webcamConstraints(null, '1080p', 60)).toEqual({ width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60 } });
  });
});

describe('speaking and sound levels', () => {
  it('computes the waveform level around the midpoint and holds speech for the hold time', () => {
    expect(waveformRms([128, 128, 128])).toBe(0);
    expect(waveformRms([0, 256])).toBeCloseTo(1);
    let s = { speaking: false, lastLoudAt: 0 };
    s = nextSpeaking(s, 0.01, 0, 0.03, 250);
    expect(s.speaking).toBe(false);
    s = nextSpeaking(s, 0.03, 100, 0.03, 250);
    expect(s.speaking).toBe(true);
    expect(nextSpeaking(s, 0, 350, 0.03, 250).speaking).toBe(true);
    expect(nextSpeaking(s, 0, 351, 0.03, 250).speaking).toBe(false);
  });

  it('plays no tone at master volume 0 and scales each remote voice', () => {
    expect(toneLevels('joinChannel', 0)).toEqual([]);
    expect(toneLevels('outputTest', 0.5).map((t) => t.level)).toEqual([0.1, 0.1, 0.1, 0.11]);
    expect(playbackVolume(0.5, 0.8)).toBeCloseTo(0.4);
    expect(playbackVolume(1, 1, 0)).toBe(0);
    expect(playbackVolume(1, 1, 2)).toBe(1);
  });

  it('writes the bar line with two names at most', () => {
    expect(speakingLine([])).toBe('personne ne parle');
    expect(speakingLine(['a', 'b'])).toBe('a, b');
    expect(speakingLine(['a', 'b', 'c'])).toBe('a, b…');
  });

  it('lets only the owning screen set actions or clear the bar', () => {
    const s = useActiveVoiceStore.getState();
    s.publish({ source: 'group', channelName: 'salon', participants: [], selfMuted: false, selfDeafened: false });
    const leave = vi.fn();
    s.setActions('call', { leave });
    expect(useActiveVoiceStore.getState().actions.leave).toBeUndefined();
    s.clear('call');
    expect(useActiveVoiceStore.getState().active).toBe(true);
    s.clear('group');
    expect(useActiveVoiceStore.getState().active).toBe(false);
  });
});

describe('quality and shortcuts', () => {
  it('samples ping, jitter and loss, leaving missing values null', () => {
    expect(qualityOf([
      { type: 'candidate-pair', nominated: true, currentRoundTripTime: 0.0424 },
      { type: 'candidate-pair', nominated: true, currentRoundTripTime: 0.031 },
      { type: 'candidate-pair', nominated: false, currentRoundTripTime: 0.001 },
      { type: 'inbound-rtp', kind: 'audio', jitter: 0.0046, packetsLost: 5, packetsReceived: 95 },
    ])).toEqual({ pingMs: 31, jitterMs: 5, packetLossRatio: 0.05 });
    expect(qualityOf([{ type: 'inbound-rtp', kind: 'audio', packetsLost: 0, packetsReceived: 0 }])).toEqual({ pingMs: null, jitterMs: null, packetLossRatio: 0 });
    expect(qualityOf([])).toEqual({ pingMs: null, jitterMs: null, packetLossRatio: null });
  });

  it('reads only well-formed shortcut events', () => {
    expect(readShortcutEvent({ shortcut: 'CommandOrControl+M', state: 'Pressed' })).toEqual({ shortcut: 'CommandOrControl+M', state: 'Pressed' });
    expect(readShortcutEvent({ shortcut: 'M', state: 'pressed' })).toBeNull();
    expect(readShortcutEvent('Pressed')).toBeNull();
  });
});

// ---- the mesh, on a scripted peer connection ---------------------------------

class FakeStream {
  private tracks: unknown[];
  id = Math.random().toString(36);
  constructor(tracks: unknown[] = []) {
    this.tracks = [...tracks];
  }
  getTracks() {
    return [...this.tracks];
  }
  getAudioTracks() {
    return this.tracks.filter((t) => (t as { kind: string }).kind === 'audio');
  }
  getVideoTracks() {
    return this.tracks.filter((t) => (t as { kind: string }).kind === 'video');
  }
  addTrack(t: unknown) {
    this.tracks.push(t);
  }
  removeTrack(t: unknown) {
    this.tracks = this.tracks.filter((x) => x !== t);
  }
}

class FakePC {
  signalingState: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'new';
  remoteDescription: unknown = null;
  onicecandidate: unknown = null;
  ontrack: unknown = null;
  onconnectionstatechange: (() => void) | null = null;
  candidates: unknown[] = [];
  senders: { track: unknown; replaceTrack: (t: unknown) => Promise<void> }[] = [];
  removed: unknown[] = [];
  closed = false;
  channelOptions: RTCDataChannelInit | undefined;
  createDataChannel(_label: string, options?: RTCDataChannelInit) {
    this.channelOptions = options;
    return { readyState: 'open', send: vi.fn(), onmessage: null };
  }
  addTrack(track: unknown) {
    const sender = { track, replaceTrack: async () => undefined };
    this.senders.push(sender);
    return sender;
  }
  removeTrack(sender: { track: unknown }) {
    this.removed.push(sender.track);
    sender.track = null;
  }
  addTransceiver() {
    return null;
  }
  getTransceivers() {
    return [];
  }
  async createOffer() {
    return { type: 'offer', sdp: 'o' };
  }
  async createAnswer() {
    return { type: 'answer', sdp: 'a' };
  }
  async setLocalDescription(d: { type: string }) {
    this.signalingState = d.type === 'rollback' || d.type === 'answer' ? 'stable' : 'have-local-offer';
  }
  async setRemoteDescription(d: { type: string }) {
    this.remoteDescription = d;
    this.signalingState = d.type === 'offer' ? 'have-remote-offer' : 'stable';
  }
  async addIceCandidate(c: unknown) {
    this.candidates.push(c);
  }
  close() {
    this.closed = true;
  }
}

describe('voice mesh', () => {
  let sent: { to: number; kind: SignalKind }[];
  let pcs: Map<number, FakePC>;
  let order: FakePC[];
  let states: [string, string][];
  const mesh = (selfId: number) =>
    new VoiceMesh({
      selfId,
      iceServers: [],
      localStream: new FakeStream([{ kind: 'audio' }]) as unknown as MediaStream,
      transport: {
        send: async (to, kind) => {
          sent.push({ to, kind });
          return null;
        },
        consume: async () => [],
      },
      onRemotes: () => undefined,
      onPeerState: (id, s) => states.push([id, s]),
      createConnection: () => {
        const pc = new FakePC();
        order.push(pc);
        return pc as unknown as RTCPeerConnection;
      },
    });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  beforeEach(() => {
    sent = [];
    pcs = new Map();
    order = [];
    states = [];
    vi.stubGlobal('MediaStream', FakeStream);
    void pcs;
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('reads consume answers, dropping rows of another shape', () => {
    expect(readSignals([{ id: 1, from_user: 4, kind: 'offer', payload: '{}' }, { from_user: 'x', kind: 'ice', payload: '' }, { from_user: 5, kind: 'Offer', payload: '' }])).toEqual([{ from: 4, kind: 'offer', payload: '{}' }]);
    expect(readSignals(null)).toEqual([]);
  });

  it('sorts video tracks into the webcam and screen slots by content hint', () => {
    const a = { contentHint: '' } as MediaStreamTrack;
    const cam = { contentHint: 'motion' } as MediaStreamTrack;
    const screen = { contentHint: 'text' } as MediaStreamTrack;
    expect(videoSlots([a])).toEqual({ screenTrack: a, webcamTrack: null });
    expect(videoSlots([a, cam])).toEqual({ screenTrack: a, webcamTrack: cam });
    expect(videoSlots([cam, screen])).toEqual({ screenTrack: screen, webcamTrack: cam });
  });

  it('makes only the lower id offer, and forgets peers that left', async () => {
    const m = mesh(2);
    m.sync([1, 2, 3]);
    await flush();
    expect(order).toHaveLength(2);
    expect(sent).toEqual([{ to: 3, kind: 'offer' }]);
    m.sync([2, 3]);
    expect(order[0]!.closed).toBe(true);
    expect(states).toContainEqual(['1', 'gone']);
    m.destroy();
  });

  it('yields to an offer from a lower id while offering, answers, then offers again', async () => {
    const m = mesh(5);
    m.sync([3]);
    // A camera turned on makes the higher id offer too.
    m.setExtraTracks(null, { kind: 'video', contentHint: 'motion' } as MediaStreamTrack);
    await flush();
    expect(sent).toEqual([{ to: 3, kind: 'offer' }]);
    await m.apply([{ from: 3, kind: 'offer', payload: JSON.stringify({ type: 'offer', sdp: 'x' }) }]);
    expect(sent.map((s) => s.kind)).toEqual(['offer', 'answer', 'offer']);
    // The lower id keeps its own offer and ignores the other.
    const low = mesh(3);
    low.sync([5]);
    await flush();
    await low.apply([{ from: 5, kind: 'offer', payload: JSON.stringify({ type: 'offer', sdp: 'y' }) }]);
    expect(sent.filter((s) => s.kind === 'answer')).toHaveLength(1);
    m.destroy();
    low.destroy();
  });

  it('carries input on one ordered, reliable channel negotiated on both sides', () => {
    const m = mesh(1);
    m.sync([2]);
    const options = order[0].channelOptions!;
    expect(options).toMatchObject({ negotiated: true, id: 42 });
    // A dropped or overtaken key-up would leave the key held on the host.
    expect(options.ordered ?? true).toBe(true);
    expect(options.maxRetransmits ?? options.maxPacketLifeTime).toBeUndefined();
    m.destroy();
  });

  it('applies candidates that came before the offer once it is set', async () => {
    const m = mesh(5);
    await m.apply([
      { from: 3, kind: 'ice', payload: JSON.stringify({ candidate: 'c1' }) },
      { from: 3, kind: 'offer', payload: JSON.stringify({ type: 'offer', sdp: 'x' }) },
      { from: 3, kind: 'ice', payload: JSON.stringify({ candidate: 'c2' }) },
    ]);
    expect(order[0]!.candidates).toEqual([{ candidate: 'c1' }, { candidate: 'c2' }]);
    m.destroy();
  });

  it('tears a pair down that is not connected within 20 s, and rebuilds it at the next presence update', async () => {
    vi.useFakeTimers();
    const m = mesh(1);
    m.sync([9]);
    vi.advanceTimersByTime(WATCHDOG_MS - 1);
    expect(order[0]!.closed).toBe(false);
    vi.advanceTimersByTime(1);
    expect(order[0]!.closed).toBe(true);
    m.sync([1, 9]);
    expect(order).toHaveLength(2);
    // A connected pair stays.
    order[1]!.connectionState = 'connected';
    order[1]!.onconnectionstatechange?.();
    vi.advanceTimersByTime(WATCHDOG_MS);
    expect(order[1]!.closed).toBe(false);
    m.destroy();
  });

  it('removes a camera turned off from every peer and renegotiates', async () => {
    const m = mesh(1);
    m.sync([4, 6]);
    await flush();
    const cam = { kind: 'video', contentHint: 'motion' } as MediaStreamTrack;
    m.setExtraTracks(null, cam);
    await flush();
    for (const pc of order) await pc.setRemoteDescription({ type: 'answer' });
    m.setExtraTracks(null, null);
    await flush();
    expect(order.map((pc) => pc.removed)).toEqual([[cam], [cam]]);
    m.destroy();
  });
});
