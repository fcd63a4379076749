// Reads a live stream's chat from the shared database and writes into it:
// one immediate read of the last 80 lines, then a read of what is newer
// every 2 s. A slow answer never overlaps the next tick; an error is
// reported and the next tick tries again.
import { useAuthStore } from '../../shell/stores/auth';
import { streamChat, type StreamChatMessageRow } from '../community/api';
import { OWN_PLATFORM, type ChatMessage, type ChatStatus } from './chatStore';

export type ConnectorEvent = { kind: 'status'; status: ChatStatus; message?: string } | { kind: 'message'; payload: ChatMessage };

export const FIRST_LIMIT = 80;
export const NEXT_LIMIT = 200;
export const POLL_MS = 2000;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** A stored line as the studio's chat shows it. */
export function messageFromRow(row: StreamChatMessageRow, selfUserId: string | null): ChatMessage {
  const at = Date.parse(row.created_at);
  const pseudo = row.pseudo || 'Anonyme';
  return {
    id: String(row.id),
    platform: OWN_PLATFORM,
    channel: row.stream_id,
    user: pseudo,
    displayName: pseudo,
    color: null,
    usernameStyle: row.username_style ?? null,
    badges: [],
    content: row.content,
    ts: Number.isFinite(at) ? at : Date.now(),
    isMod: false,
    isSubscriber: false,
    isBroadcaster: selfUserId !== null && String(row.user_id) === selfUserId,
  };
}

export class ChatConnector {
  private timer: ReturnType<typeof setInterval> | null = null;
  private running = false;
  private sinceId: number | null = null;
  private generation = 0;
  private open = false;

  constructor(
    private readonly streamId: string | null,
    private readonly report: (e: ConnectorEvent) => void,
    private readonly selfUserId: string | null = null,
  ) {}

  connect() {
    if (!this.streamId) {
      this.report({ kind: 'status', status: 'error', message: 'stream_id requis' });
      return;
    }
    this.disconnectTimer();
    const generation = ++this.generation;
    this.open = false;
    this.report({ kind: 'status', status: 'connecting' });
    void this.poll(generation, FIRST_LIMIT);
    this.timer = setInterval(() => void this.poll(generation, NEXT_LIMIT), POLL_MS);
  }

  disconnect() {
    this.disconnectTimer();
    this.generation++;
    this.report({ kind: 'status', status: 'closed' });
  }

  async sendMessage(text: string): Promise<void> {
    if (!this.streamId) throw new Error('stream_id requis');
    if (!useAuthStore.getState().token) throw new Error('Connecte-toi pour envoyer un message');
    await streamChat.post(this.streamId, text);
  }

  private disconnectTimer() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  private async poll(generation: number, limit: number) {
    if (this.running) return;
    this.running = true;
    try {
      const since = this.sinceId === null ? null : String(this.sinceId);
      const rows = await streamChat.history(this.streamId!, since, limit);
      if (generation !== this.generation) return;
      const prev = this.sinceId;
      const list = (Array.isArray(rows) ? rows : []).slice().sort((x, y) => Number(x.id) - Number(y.id));
      for (const row of list) {
        const id = Number(row.id);
        if (prev !== null && Number.isFinite(id) && id <= prev) continue;
        if (Number.isFinite(id) && (this.sinceId === null || id > this.sinceId)) this.sinceId = id;
        this.report({ kind: 'message', payload: messageFromRow(row, this.selfUserId) });
      }
      // The first good read opens the chat, also after a failed first read
      // (the send box would otherwise never show).
      if (!this.open) {
        this.open = true;
        this.report({ kind: 'status', status: 'open' });
      }
    } catch (e) {
      if (generation !== this.generation) return;
      this.open = false;
      this.report({ kind: 'status', status: 'error', message: errorText(e) });
    } finally {
      this.running = false;
    }
  }
}
