// The socket client of the stream signalling server (port 3000 of the
// maker's real-time host, a build setting of the kit's configuration): live
// streams find their viewers and exchange their peer set-up messages
// through it.
import { io, type Socket } from 'socket.io-client';
import { kitConfig } from '../kit/config';
import { RealtimeUnreachable } from '../liveServices';

export const NOT_CONNECTED = 'Signaling client non connecté';

export type Listener = (...args: any[]) => void;

export class SignalingClient {
  private socket: Socket | null = null;
  private connecting: Promise<void> | null = null;
  private userId: number | null = null;
  /** Listeners asked for before the socket exists are attached on connect. */
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(private readonly url: string = kitConfig().signalingUrl) {}

  /** Connects and introduces the user (name, then id when positive). */
  connect(username: string, userId?: number | null): Promise<void> {
    if (this.socket?.connected) return Promise.resolve();
    if (this.connecting) return this.connecting;
    // No signalling server configured: nothing to reach.
    if (!this.url.trim()) return Promise.reject(new RealtimeUnreachable());
    if (userId !== undefined) this.userId = userId ?? null;
    const socket = io(this.url, { transports: ['websocket', 'polling'], reconnection: true, reconnectionDelay: 1000, timeout: 10000 });
    this.socket = socket;
    for (const [event, set] of this.listeners) for (const l of set) socket.on(event, l);
    // After a reconnection the server has forgotten who this socket is.
    const introduce = () =>
      new Promise<void>((resolve) => {
        socket.emit('set-username', username, () => {
          if (this.userId && this.userId > 0) socket.emit('set-userid', this.userId);
          resolve();
        });
      });
    this.connecting = new Promise<void>((resolve, reject) => {
      let first = true;
      socket.on('connect', () => {
        void introduce().then(() => {
          if (!first) return;
          first = false;
          resolve();
        });
      });
      socket.on('connect_error', (e: Error) => {
        if (!first) return;
        first = false;
        socket.disconnect();
        if (this.socket === socket) this.socket = null;
        // The socket library's words ("websocket error", "timeout") mean the
        // server could not be reached.
        reject(new RealtimeUnreachable(e));
      });
    }).finally(() => {
      this.connecting = null;
    });
    return this.connecting;
  }

  setUserId(userId: number | null) {
    this.userId = userId;
    if (this.socket?.connected && userId && userId > 0) this.socket.emit('set-userid', userId);
  }

  disconnect() {
    this.socket?.disconnect();
    this.socket = null;
    this.connecting = null;
  }

  isConnected(): boolean {
    return !!this.socket?.connected;
  }

  socketId(): string | null {
    return this.socket?.id ?? null;
  }

  on(event: string, listener: Listener) {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    this.socket?.on(event, listener);
  }

  off(event: string, listener: Listener) {
    this.listeners.get(event)?.delete(listener);
    this.socket?.off(event, listener);
  }

  private emit(event: string, ...args: unknown[]) {
    if (!this.socket?.connected) throw new Error(NOT_CONNECTED);
    this.socket.emit(event, ...args);
  }

  registerStream(stream: Record<string, unknown>) {
    this.emit('register-stream', stream);
  }
  stopStream() {
    this.emit('stop-stream');
  }
  sendOffer(targetId: string, offer: RTCSessionDescriptionInit) {
    this.emit('webrtc-offer', { targetId, offer });
  }
  sendAnswer(targetId: string, answer: RTCSessionDescriptionInit) {
    this.emit('webrtc-answer', { targetId, answer });
  }
  sendIceCandidate(targetId: string, candidate: RTCIceCandidateInit) {
    this.emit('ice-candidate', { targetId, candidate });
  }
  sendThumbnail(streamId: string, thumbnail: string) {
    this.emit('stream-thumbnail', { streamId, thumbnail });
  }
  joinStream(streamId: string) {
    this.emit('join-stream', streamId);
  }
  requestViewersList(streamId: string) {
    this.emit('request-viewers-list', streamId);
  }
  followStreamer(customStreamId: string, viewerName: string) {
    this.emit('follow-streamer', { customStreamId, viewerName });
  }
  unfollowStreamer(customStreamId: string) {
    this.emit('unfollow-streamer', { customStreamId });
  }
  costreamInvite(payload: unknown) {
    this.emit('costream-invite', payload);
  }
  costreamResponse(payload: unknown) {
    this.emit('costream-response', payload);
  }
  chatMessage(payload: { streamId: string; message: string; avatarUrl?: string | null }) {
    this.emit('chat-message', payload);
  }
  deleteMessage(streamId: string, messageId: string) {
    this.emit('delete-message', { streamId, messageId });
  }
  chatMode(mode: unknown) {
    this.emit('chat-mode', mode);
  }
  modKick(streamId: string, targetUserId: string | number) {
    this.emit('mod-kick', { streamId, targetUserId });
  }
  modBan(streamId: string, targetUserId: string | number, reason = '') {
    this.emit('mod-ban', { streamId, targetUserId, reason });
  }
  modUnban(streamId: string, targetUserId: string | number) {
    this.emit('mod-unban', { streamId, targetUserId });
  }
}
