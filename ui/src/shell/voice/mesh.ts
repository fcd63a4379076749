// The voice engine's mesh: one peer connection per other member of a room,
// negotiated through a pair of polled signalling commands (send and consume)
// whose rows live in the shared database. The lower user id offers; when both
// offer at once the higher id yields, answers and then offers again, so both
// sides' tracks flow. A pair that does not reach `connected` within 20 s is
// torn down and rebuilt at the next presence update.
export type SignalKind = 'offer' | 'answer' | 'ice';

export interface SignalTransport {
  send(toUser: number, kind: SignalKind, payload: string): Promise<unknown>;
  /** The signals addressed to the caller, oldest first; consuming deletes them. */
  consume(): Promise<unknown>;
}

export interface IncomingSignal { from: number; kind: SignalKind; payload: string }

export interface Remote {
  userId: string;
  stream: MediaStream;
  hasVideo: boolean;
  webcamTrack: MediaStreamTrack | null;
  screenTrack: MediaStreamTrack | null;
}

export const WATCHDOG_MS = 20_000;
export const INPUT_CHANNEL = { label: 'qu3nzo-input', id: 42 } as const;

const KINDS = new Set<SignalKind>(['offer', 'answer', 'ice']);

/** Reads a consume answer; rows of another shape are dropped. */
export function readSignals(raw: unknown): IncomingSignal[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((r): IncomingSignal[] => {
    if (!r || typeof r !== 'object') return [];
    const row = r as Record<string, unknown>;
    const from = Number(row.from_user);
    const kind = row.kind as SignalKind;
    if (!Number.isSafeInteger(from) || !KINDS.has(kind) || typeof row.payload !== 'string') return [];
    return [{ from, kind, payload: row.payload }];
  });
}

/** Sorts a peer's video tracks into the webcam and screen slots: `motion`
 *  marks the webcam, `detail` or `text` the screen; unmarked tracks fill the
 *  screen slot first, then the webcam slot. */
export function videoSlots(tracks: MediaStreamTrack[]): { webcamTrack: MediaStreamTrack | null; screenTrack: MediaStreamTrack | null } {
  let webcamTrack: MediaStreamTrack | null = null;
  let screenTrack: MediaStreamTrack | null = null;
  const loose: MediaStreamTrack[] = [];
  for (const t of tracks) {
    if (t.contentHint === 'motion' && !webcamTrack) webcamTrack = t;
    else if ((t.contentHint === 'detail' || t.contentHint === 'text') && !screenTrack) screenTrack = t;
    else loose.push(t);
  }
  for (const t of loose) {
    if (!screenTrack) screenTrack = t;
    else if (!webcamTrack) webcamTrack = t;
  }
  return { webcamTrack, screenTrack };
}

interface Peer {
  id: number;
  pc: RTCPeerConnection;
  remote: MediaStream | null;
  queue: RTCIceCandidateInit[];
  screenSender: RTCRtpSender | null;
  webcamSender: RTCRtpSender | null;
  watchdog: ReturnType<typeof setTimeout> | null;
  input: RTCDataChannel | null;
  renegotiateWhenStable: boolean;
}

export interface MeshOptions {
  selfId: number;
  transport: SignalTransport;
  iceServers: RTCIceServer[];
  localStream: MediaStream | null;
  onRemotes(remotes: Remote[]): void;
  /** Each peer's connection state, for the room's display. */
  onPeerState?(userId: string, state: RTCPeerConnectionState | 'gone'): void;
  log?(message: string, error?: unknown): void;
  createConnection?(config: RTCConfiguration): RTCPeerConnection;
}

export class VoiceMesh {
  private peers = new Map<number, Peer>();
  private screen: MediaStreamTrack | null = null;
  private webcam: MediaStreamTrack | null = null;
  private inputListeners = new Set<(from: string, message: unknown) => void>();
  private destroyed = false;

  constructor(private readonly o: MeshOptions) {}

  get isDestroyed() {
    return this.destroyed;
  }

  /** The live connections by user id (quality sampling reads them). */
  connections(): Map<string, RTCPeerConnection> {
    return new Map([...this.peers].map(([id, p]) => [String(id), p.pc]));
  }

  /** Follows the presence list: peers no longer wanted go, new ones are made. */
  sync(wanted: number[]) {
    if (this.destroyed) return;
    const want = new Set(wanted.filter((id) => id !== this.o.selfId));
    for (const id of [...this.peers.keys()]) if (!want.has(id)) this.teardown(id);
    for (const id of want) {
      if (this.peers.has(id)) continue;
      this.create(id);
      if (this.o.selfId < id) void this.offer(id, false);
    }
  }

  /** Applies a poll's signals one after another, in order. */
  async apply(signals: IncomingSignal[]) {
    for (const s of signals) {
      if (this.destroyed) return;
      try {
        await this.applyOne(s);
      } catch (e) {
        this.o.log?.('[party-voice] signal apply failed', e);
      }
    }
  }

  /** Consumes once and applies what came. */
  async poll() {
    if (this.destroyed) return;
    let raw: unknown;
    try {
      raw = await this.o.transport.consume();
    } catch (e) {
      this.o.log?.('[voice] consume failed', e);
      return;
    }
    await this.apply(readSignals(raw));
  }

  /** The screen and webcam tracks sent besides the microphone. */
  setExtraTracks(screen: MediaStreamTrack | null, webcam: MediaStreamTrack | null) {
    const changedScreen = screen !== this.screen;
    const changedWebcam = webcam !== this.webcam;
    this.screen = screen;
    this.webcam = webcam;
    if (this.destroyed) return;
    for (const peer of this.peers.values()) {
      if (changedScreen) void this.swap(peer, 'screenSender', screen);
      if (changedWebcam) void this.swap(peer, 'webcamSender', webcam);
    }
  }

  sendInputToPeer(userId: string, message: unknown) {
    const ch = this.peers.get(Number(userId))?.input;
    if (ch && ch.readyState === 'open') {
      try {
        ch.send(JSON.stringify(message));
      } catch {
        /* dropped, as on a lossy channel */
      }
    }
  }

  onInputMessage(listener: (from: string, message: unknown) => void): () => void {
    this.inputListeners.add(listener);
    return () => this.inputListeners.delete(listener);
  }

  destroy() {
    if (this.destroyed) return;
    for (const id of [...this.peers.keys()]) this.teardown(id);
    this.destroyed = true;
  }

  // ---- peers -------------------------------------------------------------------

  private create(id: number): Peer {
    const make = this.o.createConnection ?? ((c: RTCConfiguration) => new RTCPeerConnection(c));
    const pc = make({ iceServers: this.o.iceServers });
    const peer: Peer = { id, pc, remote: null, queue: [], screenSender: null, webcamSender: null, watchdog: null, input: null, renegotiateWhenStable: false };
    this.peers.set(id, peer);
    pc.onicecandidate = (e) => {
      if (e.candidate) this.send(id, 'ice', JSON.stringify(e.candidate.toJSON ? e.candidate.toJSON() : e.candidate));
    };
    peer.watchdog = setTimeout(() => {
      if (this.peers.get(id) === peer && pc.connectionState !== 'connected') this.teardown(id);
    }, WATCHDOG_MS);
    pc.onconnectionstatechange = () => {
      if (this.peers.get(id) !== peer) return;
      const state = pc.connectionState;
      this.o.onPeerState?.(String(id), state);
      if (state === 'connected' && peer.watchdog) {
        clearTimeout(peer.watchdog);
        peer.watchdog = null;
      }
      if (state === 'failed' || state === 'closed') this.teardown(id);
    };
    pc.ontrack = (e) => {
      if (this.peers.get(id) !== peer) return;
      const remote = (peer.remote ??= new MediaStream());
      const tracks = e.streams.length ? e.streams.flatMap((s) => s.getTracks()) : [e.track];
      for (const t of tracks) if (!remote.getTracks().includes(t)) remote.addTrack(t);
      for (const s of e.streams) {
        s.onremovetrack = (ev) => {
          if (peer.remote?.getTracks().includes(ev.track)) peer.remote.removeTrack(ev.track);
          this.publish();
        };
      }
      e.track.onended = () => {
        if (peer.remote?.getTracks().includes(e.track)) peer.remote.removeTrack(e.track);
        this.publish();
      };
      this.publish();
    };
    try {
      // Ordered and reliable: a lost or overtaken key-up would leave the key
      // held on the machine the input drives.
      const ch = pc.createDataChannel(INPUT_CHANNEL.label, { negotiated: true, id: INPUT_CHANNEL.id });
      ch.onmessage = (e) => {
        let message: unknown = e.data;
        if (typeof message === 'string') {
          try {
            message = JSON.parse(message);
          } catch {
            return;
          }
        }
        for (const l of [...this.inputListeners]) l(String(id), message);
      };
      peer.input = ch;
    } catch (e) {
      this.o.log?.('[voice] input channel failed', e);
    }
    const local = this.o.localStream;
    if (local) for (const t of local.getTracks()) pc.addTrack(t, local);
    // A member without a microphone still receives the others' audio.
    if (!local?.getAudioTracks().length) pc.addTransceiver?.('audio', { direction: 'recvonly' });
    if (this.screen) peer.screenSender = pc.addTrack(this.screen, new MediaStream([this.screen]));
    if (this.webcam) peer.webcamSender = pc.addTrack(this.webcam, new MediaStream([this.webcam]));
    this.o.onPeerState?.(String(id), pc.connectionState);
    return peer;
  }

  private teardown(id: number) {
    const peer = this.peers.get(id);
    if (!peer) return;
    this.peers.delete(id);
    if (peer.watchdog) clearTimeout(peer.watchdog);
    peer.pc.onicecandidate = null;
    peer.pc.ontrack = null;
    peer.pc.onconnectionstatechange = null;
    try {
      peer.pc.close();
    } catch {
      /* already closed */
    }
    this.o.onPeerState?.(String(id), 'gone');
    this.publish();
  }

  private publish() {
    if (this.destroyed) return;
    const remotes: Remote[] = [];
    for (const p of this.peers.values()) {
      if (!p.remote) continue;
      const video = p.remote.getVideoTracks().filter((t) => t.readyState === 'live');
      remotes.push({ userId: String(p.id), stream: p.remote, hasVideo: video.length > 0, ...videoSlots(video) });
    }
    this.o.onRemotes(remotes);
  }

  private send(to: number, kind: SignalKind, payload: string) {
    this.o.transport.send(to, kind, payload).catch((e) => this.o.log?.('[voice] send failed', e));
  }

  private async offer(id: number, renegotiation: boolean) {
    const peer = this.peers.get(id);
    if (!peer) return;
    if (peer.pc.signalingState !== 'stable') {
      peer.renegotiateWhenStable = true;
      return;
    }
    try {
      const offer = await peer.pc.createOffer();
      if (this.peers.get(id) !== peer) return;
      await peer.pc.setLocalDescription(offer);
      this.send(id, 'offer', JSON.stringify({ type: offer.type, sdp: offer.sdp }));
    } catch (e) {
      if (renegotiation) {
        this.o.log?.('[party-voice] renegotiate failed', e);
      } else {
        this.o.log?.('[party-voice] createOffer failed', e);
        this.teardown(id);
      }
    }
  }

  private async flushQueue(peer: Peer) {
    const queued = peer.queue.splice(0);
    for (const c of queued) await peer.pc.addIceCandidate(c).catch(() => undefined);
  }

  /** A local track that the last offer did not carry needs an offer of ours. */
  private hasUnsentTrack(peer: Peer) {
    return peer.pc.getTransceivers?.().some((t) => !!t.sender.track && t.mid === null) ?? false;
  }

  private async applyOne(s: IncomingSignal) {
    if (s.from === this.o.selfId) return;
    const peer = this.peers.get(s.from) ?? this.create(s.from);
    const pc = peer.pc;
    const body = JSON.parse(s.payload);
    if (s.kind === 'offer') {
      let rolledBack = false;
      if (pc.signalingState !== 'stable') {
        // Both sides offered: the lower id keeps its offer.
        if (this.o.selfId <= s.from) return;
        await pc.setLocalDescription({ type: 'rollback' });
        rolledBack = true;
      }
      await pc.setRemoteDescription(body);
      await this.flushQueue(peer);
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      this.send(s.from, 'answer', JSON.stringify({ type: answer.type, sdp: answer.sdp }));
      if (rolledBack || peer.renegotiateWhenStable || this.hasUnsentTrack(peer)) {
        peer.renegotiateWhenStable = false;
        await this.offer(s.from, true);
      }
    } else if (s.kind === 'answer') {
      if (pc.signalingState !== 'have-local-offer') return;
      await pc.setRemoteDescription(body);
      await this.flushQueue(peer);
      if (peer.renegotiateWhenStable || this.hasUnsentTrack(peer)) {
        peer.renegotiateWhenStable = false;
        await this.offer(s.from, true);
      }
    } else if (pc.remoteDescription) {
      await pc.addIceCandidate(body).catch(() => undefined);
    } else {
      peer.queue.push(body);
    }
  }

  private async swap(peer: Peer, slot: 'screenSender' | 'webcamSender', track: MediaStreamTrack | null) {
    const pc = peer.pc;
    const sender = peer[slot];
    if (!track) {
      if (!sender) return;
      try {
        pc.removeTrack(sender);
      } catch {
        /* the connection is closing */
      }
      peer[slot] = null;
      await this.offer(peer.id, true);
      return;
    }
    if (sender) {
      try {
        await sender.replaceTrack(track);
        return;
      } catch {
        try {
          pc.removeTrack(sender);
        } catch {
          /* gone already */
        }
      }
    }
    peer[slot] = pc.addTrack(track, new MediaStream([track]));
    await this.offer(peer.id, true);
  }
}
