// The viewer's side of a live stream's peer link: joins the stream through
// the signalling server, answers the streamer's offer, trades candidates
// with the streamer only, and reads the streamer's "meta" data channel
// (scenes, title, panels, party, quality acknowledgements).
import { iceServers } from '../../shell/voice/ice';
import type { Listener, SignalingClient } from '../../shell/voice/signalling';
import type { Layer } from '../broadcast/quality';
import { MetaChannel, type ManifestScene, type Panel } from '../broadcast/session';
import type { AppliedResolution, PartyInfo, StreamMeta } from './store';

export type LinkSignaling = Pick<SignalingClient, 'on' | 'off' | 'joinStream' | 'sendAnswer' | 'sendIceCandidate'>;

export interface QualityAck {
  appliedLayer: Layer;
  appliedResolution: AppliedResolution | null;
  captureHeight: number;
}

export interface ViewerLinkCallbacks {
  onRemoteStream(stream: MediaStream): void;
  onStreamMeta(meta: Partial<StreamMeta>, viewerCount: number | null): void;
  onStreamInfo(title: string, description: string, image: string | null): void;
  onPanelsInfo(panels: Panel[], gridCols: number): void;
  onPartyInfo(party: PartyInfo): void;
  onSceneManifest(scenes: ManifestScene[], activeId: string | null): void;
  onQualityAck(ack: QualityAck): void;
  onStreamEnded(): void;
  /** `notFound` when the server does not know this stream. */
  onError(message: string, notFound?: boolean): void;
  onKicked?(): void;
  onBanned?(): void;
  onConnectionState?(state: RTCPeerConnectionState): void;
}

export const STREAM_NOT_FOUND = 'Stream introuvable';

type Row = Record<string, unknown>;
const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The stream id an event names ({streamId} or the plain id), or null. */
function eventStreamId(d: unknown): string | null {
  if (typeof d === 'string') return d;
  if (d && typeof d === 'object' && typeof (d as Row).streamId === 'string') return (d as Row).streamId as string;
  return null;
}

export class ViewerLink {
  private pc: RTCPeerConnection | null = null;
  private meta: MetaChannel | null = null;
  private streamerId: string | null = null;
  private offerApplied = false;
  /** Candidates heard before the offer was applied, with their sender. */
  private pending: { senderId: string; candidate: RTCIceCandidateInit }[] = [];
  private readonly handlers: [string, Listener][] = [];
  private closed = false;

  constructor(
    private readonly signaling: LinkSignaling,
    private readonly streamId: string,
    private readonly cb: ViewerLinkCallbacks,
    private readonly createPeer: (config: RTCConfiguration) => RTCPeerConnection = (config) => new RTCPeerConnection(config),
    private readonly ice: () => RTCIceServer[] = () => iceServers({ voice: true }),
  ) {}

  /** For this stream: an event naming no stream counts as ours (the server
   *  sends them to this socket alone). */
  private ours(d: unknown) {
    const id = eventStreamId(d);
    return id === null || id === this.streamId;
  }

  private listen(event: string, l: Listener) {
    this.signaling.on(event, l);
    this.handlers.push([event, l]);
  }

  join() {
    this.closed = false;
    this.listen('stream-joined', (d: Row) => {
      if (!this.ours(d)) return;
      const s = (d?.streamData ?? {}) as Row;
      this.cb.onStreamMeta(
        { streamerName: text(s.streamerName, '—') || '—', title: text(s.title), game: text(s.game), fps: num(s.fps, 30), quality: text(s.quality), startTime: (s.startTime as string | number | null) ?? null },
        typeof s.viewerCount === 'number' ? s.viewerCount : null,
      );
    });
    this.listen('stream-not-found', (d: unknown) => {
      if (eventStreamId(d) === this.streamId) this.cb.onError(STREAM_NOT_FOUND, true);
    });
    this.listen('stream-ended', (d: unknown) => {
      if (!this.ours(d)) return;
      this.closePeer();
      this.cb.onStreamEnded();
    });
    this.listen('webrtc-offer', (d: Row) => void this.onOffer(d));
    this.listen('ice-candidate', (d: Row) => this.onCandidate(d));
    this.listen('kicked', (d: unknown) => {
      if (!this.ours(d)) return;
      this.closePeer();
      this.cb.onKicked?.();
    });
    this.listen('banned', (d: unknown) => {
      if (!this.ours(d)) return;
      this.closePeer();
      this.cb.onBanned?.();
    });
    try {
      this.signaling.joinStream(this.streamId);
    } catch (e) {
      this.cb.onError(e instanceof Error ? e.message : String(e));
    }
  }

  private onCandidate(d: Row) {
    const senderId = text(d?.senderId);
    const candidate = d?.candidate as RTCIceCandidateInit | undefined;
    if (!senderId || !candidate || this.closed) return;
    if (!this.offerApplied) {
      this.pending.push({ senderId, candidate });
      return;
    }
    if (senderId !== this.streamerId) return;
    this.pc?.addIceCandidate(candidate).catch(() => undefined);
  }

  private async onOffer(d: Row) {
    const senderId = text(d?.senderId);
    const offer = d?.offer as RTCSessionDescriptionInit | undefined;
    if (!senderId || !offer || this.closed) return;
    // A second offer (the streamer came back) starts a fresh connection; the
    // candidates that came ahead of this offer stay queued for it.
    this.closePeer(true);
    this.streamerId = senderId;
    const pc = this.createPeer({ iceServers: this.ice() });
    this.pc = pc;
    pc.ontrack = (e) => {
      const stream = e.streams?.[0] ?? new MediaStream([e.track]);
      this.cb.onRemoteStream(stream);
    };
    pc.onicecandidate = (e) => {
      if (!e.candidate || !this.streamerId) return;
      try {
        this.signaling.sendIceCandidate(this.streamerId, e.candidate.toJSON());
      } catch {
        /* the socket is gone; the connection fails on its own */
      }
    };
    pc.onconnectionstatechange = () => {
      if (this.pc === pc) this.cb.onConnectionState?.(pc.connectionState);
    };
    pc.ondatachannel = (e) => {
      if (e.channel.label !== 'meta') return;
      this.meta = new MetaChannel(e.channel, (msg) => this.onMeta(msg));
    };
    try {
      await pc.setRemoteDescription(offer);
      if (this.pc !== pc) return;
      this.offerApplied = true;
      const queued = this.pending;
      this.pending = [];
      for (const q of queued) if (q.senderId === senderId) await pc.addIceCandidate(q.candidate).catch(() => undefined);
      const answer = await pc.createAnswer();
      await pc.setLocalDescription(answer);
      if (this.pc !== pc) return;
      this.signaling.sendAnswer(senderId, { type: answer.type, sdp: answer.sdp });
    } catch (e) {
      if (this.pc === pc) this.cb.onError(e instanceof Error ? e.message : String(e));
    }
  }

  private onMeta(msg: { type: string; [k: string]: unknown }) {
    switch (msg.type) {
      case 'scene_manifest':
        this.cb.onSceneManifest(Array.isArray(msg.scenes) ? (msg.scenes as ManifestScene[]) : [], typeof msg.active_scene_id === 'string' ? msg.active_scene_id : null);
        break;
      case 'stream_info':
        this.cb.onStreamInfo(text(msg.title), text(msg.description), typeof msg.image === 'string' ? msg.image : null);
        break;
      case 'panels_info':
        this.cb.onPanelsInfo(Array.isArray(msg.panels) ? (msg.panels as Panel[]) : [], num(msg.grid_cols, 2));
        break;
      case 'party_info':
        this.cb.onPartyInfo(msg.party && typeof msg.party === 'object' ? (msg.party as Row) : null);
        break;
      case 'quality_ack': {
        const r = msg.applied_resolution as Row | undefined;
        this.cb.onQualityAck({
          appliedLayer: text(msg.applied_layer, 'high') as Layer,
          appliedResolution: r && typeof r === 'object' ? { w: num(r.w), h: num(r.h), fps: num(r.fps), bitrate_kbps: num(r.bitrate_kbps) } : null,
          captureHeight: num(msg.capture_height),
        });
        break;
      }
      default:
        break;
    }
  }

  /** Asks the streamer for a layer (and a personal scene, or null for the
   *  streamer's own view); nothing is sent before the data channel exists. */
  requestQuality(layer: Layer, sceneId: string | null = null): boolean {
    if (!this.meta) return false;
    this.meta.send({ type: 'quality_request', layer, scene_id: sceneId });
    return true;
  }

  getPeerConnection(): RTCPeerConnection | null {
    return this.pc;
  }

  private closePeer(keepPending = false) {
    this.meta?.close();
    this.meta = null;
    try {
      this.pc?.close();
    } catch {
      /* already closed */
    }
    this.pc = null;
    this.offerApplied = false;
    if (!keepPending) this.pending = [];
  }

  leave() {
    this.closed = true;
    for (const [event, l] of this.handlers) this.signaling.off(event, l);
    this.handlers.length = 0;
    this.closePeer();
    this.streamerId = null;
  }
}
