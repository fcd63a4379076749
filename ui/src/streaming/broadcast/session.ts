// A live broadcast: the studio's stream goes peer to peer to every viewer who
// joins through the signalling server, one connection per viewer. Each
// viewer gets a "meta" data channel (scenes, title, panels, party, quality
// acknowledgements) and may ask for a lighter video layer.
import { parseFrame } from '../../shell/realtime';
import { iceServers } from '../../shell/voice/ice';
import type { Listener, SignalingClient } from '../../shell/voice/signalling';
import { SOURCE_KINDS, type Scene } from '../studio/scene';
import { acknowledgedProfile, baseScaleDown, capacityTable, captureProfile, layerEncoding, type CapacityRow, type CaptureProfile, type Layer } from './quality';

export interface ManifestScene {
  id: string;
  label: string;
  type: 'screen' | 'cam' | 'overlay' | 'split';
  icon: string;
}

export const DEFAULT_MANIFEST: ManifestScene[] = [{ id: 'main', label: 'Vue principale', type: 'screen', icon: '🖥' }];

/** What viewers are told of the studio's scenes. */
export function sceneManifest(scenes: readonly Scene[]): ManifestScene[] {
  return scenes.map((scene) => {
    const kinds = new Set(scene.sources.map((s) => s.kind));
    const first = scene.sources[0]?.kind;
    const type: ManifestScene['type'] =
      kinds.size > 1 ? 'split' : first === 'webcam' ? 'cam' : first === 'screen' || first === 'window' || first === 'game' ? 'screen' : 'overlay';
    return { id: scene.id, label: scene.name, type, icon: first ? SOURCE_KINDS[first].emoji : '🎬' };
  });
}

/** A stream id: the streamer's name as a slug, then the time in base 36. */
export function streamIdFor(displayName: string, now = Date.now()): string {
  const slug = displayName.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'qu3nzo';
  return `${slug}-${now.toString(36)}`;
}

/** The ordered data channel to one viewer: messages sent before it opens
 *  wait and go out in order; what comes in must be JSON with a text type. */
export class MetaChannel {
  private readonly queue: string[] = [];

  constructor(
    readonly channel: RTCDataChannel,
    onMessage: (msg: { type: string; [k: string]: unknown }) => void = () => undefined,
  ) {
    channel.addEventListener('open', () => this.flush());
    channel.addEventListener('message', (e) => {
      const msg = parseMeta((e as MessageEvent).data);
      if (msg) onMessage(msg);
    });
  }

  send(msg: { type: string; [k: string]: unknown }) {
    const text = JSON.stringify(msg);
    if (this.channel.readyState !== 'open') {
      this.queue.push(text);
      return;
    }
    try {
      this.channel.send(text);
    } catch {
      /* a closing channel drops it */
    }
  }

  private flush() {
    while (this.queue.length && this.channel.readyState === 'open') {
      try {
        this.channel.send(this.queue.shift()!);
      } catch {
        return;
      }
    }
  }

  close() {
    try {
      this.channel.close();
    } catch {
      /* already closed */
    }
  }
}

/** Data-channel messages are read like the real-time link's frames. */
export const parseMeta = parseFrame;

export interface UploadStats {
  uploadKbps: number;
  uplinkEstimateKbps: number;
  saturated: boolean;
  capacity: CapacityRow[];
  peerCount: number;
}

/** The upload figures of one sample: bytes sent per peer now and at the
 *  previous sample, the best uplink estimate (kbit/s), the seconds between. */
export function uploadStats(now: Map<string, number>, before: Map<string, number>, estimateKbps: number, seconds: number): UploadStats {
  let bits = 0;
  for (const [id, bytes] of now) bits += Math.max(0, bytes - (before.get(id) ?? bytes)) * 8;
  const upload = seconds > 0 ? bits / seconds / 1000 : 0;
  const estimate = Math.max(0, estimateKbps);
  return {
    uploadKbps: Math.round(upload),
    uplinkEstimateKbps: Math.round(estimate),
    saturated: estimate > 0 && upload > 0.85 * estimate,
    capacity: capacityTable(estimate),
    peerCount: now.size,
  };
}

export interface Panel {
  id: string;
  title: string;
  body: string;
  image: string | null;
}

export interface BroadcastOptions {
  signaling: SignalingClient;
  externalStream?: MediaStream | null;
  captureQuality: string;
  streamInfo: Record<string, unknown> & { customStreamId: string; title: string; fps: number };
  description?: string;
  image?: string | null;
  panels?: Panel[];
  gridCols?: number;
  scenes?: ManifestScene[];
  activeSceneId?: string | null;
  tier?: string | null;
  onViewerCount?: (n: number) => void;
  onUploadStats?: (s: UploadStats) => void;
  onError?: (e: unknown) => void;
}

interface Peer {
  pc: RTCPeerConnection;
  meta: MetaChannel;
  lastLayer: Layer;
  video: RTCRtpSender | null;
}

export const NO_PICKER =
  "La capture d'écran (getDisplayMedia) n'est pas disponible dans cette WebView. Le partage d'écran P2P n'est pas supporté ici — utilise la capture native (enregistrement / RTMP) en attendant le pipeline dédié.";
export const PICKER_TIMEOUT =
  "Le sélecteur de capture d'écran ne s'est pas ouvert (délai dépassé). Cette WebView ne gère pas la permission de capture — bascule sur la capture native (FFmpeg) pour diffuser.";

export class BroadcastSession {
  private readonly peers = new Map<string, Peer>();
  private stream: MediaStream | null = null;
  private owned = false;
  private active = false;
  private viewers = 0;
  private statsTimer: ReturnType<typeof setInterval> | null = null;
  private lastBytes = new Map<string, number>();
  private lastSampleAt = 0;
  private capture: CaptureProfile;
  private info: { title: string; description: string; image: string | null };
  private panels: Panel[];
  private gridCols: number;
  private scenes: ManifestScene[];
  private activeSceneId: string | null;
  private party: unknown = null;
  private readonly handlers: [string, Listener][] = [];

  constructor(private readonly o: BroadcastOptions) {
    this.capture = captureProfile(o.captureQuality);
    this.info = { title: o.streamInfo.title, description: o.description ?? '', image: o.image ?? null };
    this.panels = o.panels ?? [];
    this.gridCols = o.gridCols ?? 2;
    this.scenes = o.scenes?.length ? o.scenes : DEFAULT_MANIFEST;
    this.activeSceneId = o.activeSceneId ?? this.scenes[0]?.id ?? null;
  }

  state() {
    return { active: this.active, viewers: this.viewers, localStream: this.stream };
  }

  async start(): Promise<MediaStream> {
    if (this.o.externalStream) this.stream = this.o.externalStream;
    else {
      this.stream = await this.pickDisplay();
      this.owned = true;
    }
    for (const track of this.stream.getVideoTracks()) track.addEventListener('ended', () => this.fail(new Error('capture terminée')));
    this.listen('viewer-wants-to-join', (d: { viewerId?: string; viewerCount?: number }) => void this.onViewer(d));
    this.listen('webrtc-answer', (d: { senderId?: string; answer?: RTCSessionDescriptionInit }) => {
      const peer = d?.senderId ? this.peers.get(d.senderId) : undefined;
      if (peer && d.answer) peer.pc.setRemoteDescription(d.answer).catch((e) => console.warn('[stream] answer', e));
    });
    this.listen('ice-candidate', (d: { senderId?: string; candidate?: RTCIceCandidateInit }) => {
      const peer = d?.senderId ? this.peers.get(d.senderId) : undefined;
      if (peer && d.candidate) peer.pc.addIceCandidate(d.candidate).catch(() => undefined);
    });
    this.listen('viewer-left', (d: { viewerId?: string; viewerCount?: number }) => {
      if (d?.viewerId) this.dropPeer(d.viewerId);
      if (typeof d?.viewerCount === 'number') this.setViewers(d.viewerCount);
    });
    this.o.signaling.registerStream(this.o.streamInfo);
    this.active = true;
    if (this.o.onUploadStats) {
      this.lastSampleAt = Date.now();
      this.statsTimer = setInterval(() => void this.sample(), 2000);
    }
    return this.stream;
  }

  private async pickDisplay(): Promise<MediaStream> {
    const media = navigator.mediaDevices;
    if (!media?.getDisplayMedia) throw new Error(NO_PICKER);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(PICKER_TIMEOUT)), 12000);
    });
    try {
      return await Promise.race([media.getDisplayMedia({ video: { frameRate: { ideal: this.o.streamInfo.fps, max: 60 } }, audio: true }), timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  private listen(event: string, l: Listener) {
    this.o.signaling.on(event, l);
    this.handlers.push([event, l]);
  }

  private fail(e: unknown) {
    if (!this.active) return;
    this.o.onError?.(e);
  }

  private setViewers(n: number) {
    this.viewers = n;
    this.o.onViewerCount?.(n);
  }

  private async onViewer(d: { viewerId?: string; viewerCount?: number }) {
    if (typeof d?.viewerCount === 'number') this.setViewers(d.viewerCount);
    const viewerId = d?.viewerId;
    if (!viewerId || !this.stream) return;
    this.dropPeer(viewerId);
    const pc = new RTCPeerConnection({ iceServers: iceServers({ voice: true, tier: this.o.tier ?? null }) });
    const meta = new MetaChannel(pc.createDataChannel('meta', { ordered: true }), (msg) => {
      if (msg.type === 'quality_request') void this.onQualityRequest(viewerId, msg.layer as Layer);
    });
    const peer: Peer = { pc, meta, lastLayer: 'high', video: null };
    this.peers.set(viewerId, peer);
    pc.onicecandidate = (e) => {
      if (!e.candidate) return;
      try {
        this.o.signaling.sendIceCandidate(viewerId, e.candidate.toJSON());
      } catch {
        /* the socket is gone; the peer fails on its own */
      }
    };
    pc.onconnectionstatechange = () => {
      if (pc.connectionState === 'failed' || pc.connectionState === 'closed') this.dropPeer(viewerId, peer);
    };
    const base = this.baseScale();
    for (const track of this.stream.getTracks()) {
      if (track.kind === 'video') {
        const enc = layerEncoding('high', base, this.capture.height)!;
        const t = pc.addTransceiver(track, { direction: 'sendonly', streams: [this.stream], sendEncodings: [enc] });
        peer.video = t.sender;
      } else pc.addTransceiver(track, { direction: 'sendonly', streams: [this.stream] });
    }
    try {
      const offer = await pc.createOffer();
      await pc.setLocalDescription(offer);
      this.o.signaling.sendOffer(viewerId, { type: offer.type, sdp: offer.sdp });
    } catch (e) {
      console.warn('[stream] offer', e);
      this.dropPeer(viewerId, peer);
      return;
    }
    meta.send({ type: 'scene_manifest', scenes: this.scenes, active_scene_id: this.activeSceneId });
    meta.send({ type: 'stream_info', ...this.info });
    meta.send({ type: 'panels_info', panels: this.panels, grid_cols: this.gridCols });
    meta.send({ type: 'party_info', party: this.party });
    meta.send(this.ack('high'));
  }

  private baseScale(): number {
    const h = this.stream?.getVideoTracks()[0]?.getSettings?.().height;
    return baseScaleDown(h ?? null, this.capture.height);
  }

  private ack(layer: Layer) {
    return { type: 'quality_ack', applied_layer: layer, applied_resolution: acknowledgedProfile(layer, this.capture), capture_height: this.capture.height };
  }

  private async applyLayer(peer: Peer, layer: Layer) {
    const sender = peer.video;
    if (!sender) return;
    const params = sender.getParameters();
    if (!params.encodings?.length) params.encodings = [{}];
    if (layer === 'audio') params.encodings = params.encodings.map((e) => ({ ...e, active: false }));
    else params.encodings[0] = { ...params.encodings[0], ...layerEncoding(layer, this.baseScale(), this.capture.height)! };
    await sender.setParameters(params);
  }

  private async onQualityRequest(viewerId: string, layer: Layer) {
    const peer = this.peers.get(viewerId);
    if (!peer || !['high', 'mid', 'low', 'audio'].includes(layer)) return;
    peer.lastLayer = layer;
    try {
      await this.applyLayer(peer, layer);
    } catch (e) {
      console.warn('[stream] ajustement qualité ignoré (non fatal) :', e);
    }
    peer.meta.send(this.ack(layer));
  }

  private dropPeer(viewerId: string, only?: Peer) {
    const peer = this.peers.get(viewerId);
    if (!peer || (only && peer !== only)) return;
    this.peers.delete(viewerId);
    peer.meta.close();
    try {
      peer.pc.close();
    } catch {
      /* already closed */
    }
  }

  private broadcast(msg: { type: string; [k: string]: unknown }) {
    for (const peer of this.peers.values()) peer.meta.send(msg);
  }

  updateStreamInfo(title: string, description: string, image: string | null) {
    this.info = { title, description, image };
    this.broadcast({ type: 'stream_info', ...this.info });
  }

  updatePanels(panels: Panel[], gridCols: number) {
    this.panels = panels;
    this.gridCols = gridCols;
    this.broadcast({ type: 'panels_info', panels, grid_cols: gridCols });
  }

  updatePartyInfo(party: unknown) {
    this.party = party;
    this.broadcast({ type: 'party_info', party });
  }

  updateScenes(scenes: ManifestScene[], activeId: string | null) {
    this.scenes = scenes;
    this.activeSceneId = activeId;
    this.broadcast({ type: 'scene_manifest', scenes, active_scene_id: activeId });
  }

  async updateCaptureQuality(id: string) {
    this.capture = captureProfile(id);
    for (const peer of this.peers.values()) {
      if (peer.lastLayer === 'audio') continue;
      try {
        await this.applyLayer(peer, peer.lastLayer);
      } catch (e) {
        console.warn('[stream] replafonnage capture ignoré (non fatal) :', e);
      }
      peer.meta.send(this.ack('high'));
    }
  }

  private async sample() {
    const now = new Map<string, number>();
    let estimate = 0;
    for (const [id, peer] of this.peers) {
      try {
        const report = await peer.pc.getStats();
        let bytes = 0;
        let pairId: string | null = null;
        report.forEach((s: Record<string, unknown>) => {
          if (s.type === 'outbound-rtp' && s.kind === 'video') bytes += Number(s.bytesSent) || 0;
          if (s.type === 'transport' && typeof s.selectedCandidatePairId === 'string') pairId = s.selectedCandidatePairId;
        });
        report.forEach((s: Record<string, unknown>) => {
          const nominated = pairId ? s.id === pairId : s.type === 'candidate-pair' && s.nominated === true;
          if (s.type === 'candidate-pair' && nominated) estimate = Math.max(estimate, (Number(s.availableOutgoingBitrate) || 0) / 1000);
        });
        now.set(id, bytes);
      } catch {
        /* a closing peer */
      }
    }
    const at = Date.now();
    const stats = uploadStats(now, this.lastBytes, estimate, (at - this.lastSampleAt) / 1000);
    this.lastBytes = now;
    this.lastSampleAt = at;
    this.o.onUploadStats?.(stats);
  }

  stop() {
    this.active = false;
    if (this.statsTimer) clearInterval(this.statsTimer);
    this.statsTimer = null;
    for (const [event, l] of this.handlers) this.o.signaling.off(event, l);
    this.handlers.length = 0;
    for (const id of [...this.peers.keys()]) this.dropPeer(id);
    if (this.owned) this.stream?.getTracks().forEach((t) => t.stop());
    this.stream = null;
    this.setViewers(0);
    try {
      this.o.signaling.stopStream();
    } catch {
      /* not connected any more */
    }
  }
}
