import { describe, expect, it, vi } from 'vitest';
import { ViewerLink, type ViewerLinkCallbacks } from './link';

type L = (...a: any[]) => void;

function fakeSignaling() {
  const handlers = new Map<string, Set<L>>();
  return {
    handlers,
    sent: [] as [string, ...unknown[]][],
    on(e: string, l: L) {
      if (!handlers.has(e)) handlers.set(e, new Set());
      handlers.get(e)!.add(l);
    },
    off(e: string, l: L) {
      handlers.get(e)?.delete(l);
    },
    fire(e: string, d: unknown) {
      for (const l of handlers.get(e) ?? []) l(d);
    },
    joinStream(id: string) {
      this.sent.push(['join-stream', id]);
    },
    sendAnswer(target: string, answer: unknown) {
      this.sent.push(['webrtc-answer', target, answer]);
    },
    sendIceCandidate(target: string, c: unknown) {
      this.sent.push(['ice-candidate', target, c]);
    },
  };
}

class FakeChannel extends EventTarget {
  label = 'meta';
  readyState = 'open';
  sent: string[] = [];
  send(t: string) {
    this.sent.push(t);
  }
  close() {
    this.readyState = 'closed';
  }
}

function fakePeer() {
  const calls: string[] = [];
  const pc = {
    calls,
    ontrack: null as L | null,
    onicecandidate: null as L | null,
    ondatachannel: null as L | null,
    closed: false,
    async setRemoteDescription(d: { sdp: string }) {
      calls.push(`remote:${d.sdp}`);
    },
    async addIceCandidate(c: { candidate: string }) {
      calls.push(`cand:${c.candidate}`);
    },
    async createAnswer() {
      return { type: 'answer', sdp: 'A' };
    },
    async setLocalDescription() {
      calls.push('local');
    },
    close() {
      this.closed = true;
    },
  };
  return pc;
}

const callbacks = (): ViewerLinkCallbacks => ({
  onRemoteStream: vi.fn(),
  onStreamMeta: vi.fn(),
  onStreamInfo: vi.fn(),
  onPanelsInfo: vi.fn(),
  onPartyInfo: vi.fn(),
  onSceneManifest: vi.fn(),
  onQualityAck: vi.fn(),
  onStreamEnded: vi.fn(),
  onError: vi.fn(),
  onKicked: vi.fn(),
  onBanned: vi.fn(),
});

function setup() {
  const sig = fakeSignaling();
  const peers: ReturnType<typeof fakePeer>[] = [];
  const cb = callbacks();
  const link = new ViewerLink(sig, 'live-1', cb, () => {
    const p = fakePeer();
    peers.push(p);
    return p as unknown as RTCPeerConnection;
  }, () => []);
  link.join();
  return { sig, peers, cb, link };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('viewer link', () => {
  it('joins, applies queued candidates of the streamer after the offer in order, and answers', async () => {
    const { sig, peers } = setup();
    expect(sig.sent[0]).toEqual(['join-stream', 'live-1']);
    sig.fire('ice-candidate', { senderId: 'streamer', candidate: { candidate: 'c1' } });
    sig.fire('ice-candidate', { senderId: 'intruder', candidate: { candidate: 'x' } });
    sig.fire('ice-candidate', { senderId: 'streamer', candidate: { candidate: 'c2' } });
    sig.fire('webrtc-offer', { senderId: 'streamer', offer: { type: 'offer', sdp: 'O' } });
    await flush();
    expect(peers[0]!.calls).toEqual(['remote:O', 'cand:c1', 'cand:c2', 'local']);
    expect(sig.sent.at(-1)).toEqual(['webrtc-answer', 'streamer', { type: 'answer', sdp: 'A' }]);
    // After the offer: the streamer's candidates apply at once, others never.
    sig.fire('ice-candidate', { senderId: 'intruder', candidate: { candidate: 'y' } });
    sig.fire('ice-candidate', { senderId: 'streamer', candidate: { candidate: 'c3' } });
    await flush();
    expect(peers[0]!.calls.slice(4)).toEqual(['cand:c3']);
  });

  it('sends its own candidates to the streamer and routes the data channel', async () => {
    const { sig, peers, cb, link } = setup();
    expect(link.requestQuality('low')).toBe(false);
    sig.fire('webrtc-offer', { senderId: 'streamer', offer: { type: 'offer', sdp: 'O' } });
    await flush();
    peers[0]!.onicecandidate?.({ candidate: { toJSON: () => ({ candidate: 'mine' }) } });
    expect(sig.sent).toContainEqual(['ice-candidate', 'streamer', { candidate: 'mine' }]);
    const channel = new FakeChannel();
    peers[0]!.ondatachannel?.({ channel });
    const msg = (data: unknown) => channel.dispatchEvent(Object.assign(new Event('message'), { data: typeof data === 'string' ? data : JSON.stringify(data) }));
    msg({ type: 'scene_manifest', scenes: [{ id: 'main' }], active_scene_id: 'main' });
    msg({ type: 'stream_info', title: 'T', description: 'D', image: null });
    msg({ type: 'quality_ack', applied_layer: 'low', applied_resolution: { w: 854, h: 480, fps: 30, bitrate_kbps: 1000 }, capture_height: 1080 });
    msg('not json');
    msg({ notype: true });
    expect(cb.onSceneManifest).toHaveBeenCalledWith([{ id: 'main' }], 'main');
    expect(cb.onStreamInfo).toHaveBeenCalledWith('T', 'D', null);
    expect(cb.onQualityAck).toHaveBeenCalledWith({ appliedLayer: 'low', appliedResolution: { w: 854, h: 480, fps: 30, bitrate_kbps: 1000 }, captureHeight: 1080 });
    expect(link.requestQuality('low')).toBe(true);
    expect(JSON.parse(channel.sent[0]!)).toEqual({ type: 'quality_request', layer: 'low', scene_id: null });
  });

  it('keeps the metadata of stream-joined and reports its own stream not found', () => {
    const { sig, cb } = setup();
    sig.fire('stream-joined', { streamId: 'live-1', streamData: { streamerName: 'Ann', title: 'Run', game: 'Rust', fps: 60, quality: '1080p', startTime: 't', viewerCount: 3 } });
    expect(cb.onStreamMeta).toHaveBeenCalledWith({ streamerName: 'Ann', title: 'Run', game: 'Rust', fps: 60, quality: '1080p', startTime: 't' }, 3);
    sig.fire('stream-not-found', { streamId: 'other' });
    expect(cb.onError).not.toHaveBeenCalled();
    sig.fire('stream-not-found', { streamId: 'live-1' });
    expect(cb.onError).toHaveBeenCalledWith('Stream introuvable', true);
  });

  it('closes on kicked and banned for this stream only, and leave unsubscribes', async () => {
    const { sig, peers, cb, link } = setup();
    sig.fire('webrtc-offer', { senderId: 'streamer', offer: { type: 'offer', sdp: 'O' } });
    await flush();
    sig.fire('banned', { streamId: 'other' });
    expect(peers[0]!.closed).toBe(false);
    sig.fire('banned', { streamId: 'live-1' });
    expect(peers[0]!.closed).toBe(true);
    expect(cb.onBanned).toHaveBeenCalledTimes(1);
    expect(link.getPeerConnection()).toBeNull();
    sig.fire('kicked', { streamId: 'live-1' });
    expect(cb.onKicked).toHaveBeenCalledTimes(1);
    link.leave();
    expect([...sig.handlers.values()].every((s) => s.size === 0)).toBe(true);
  });
});
