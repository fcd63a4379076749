// The studio's chat while the user is live: one connector on the stream,
// its lines run through the chat store's filters, and channel points earned
// while the chat is open (one tick at connection, then one a minute).
import { ChatConnector, type ConnectorEvent } from './connector';
import { OWN_PLATFORM, useStreamChatStore } from './chatStore';
import { TICK_MS, usePointsStore } from './points';

interface Session {
  streamId: string;
  connector: ChatConnector;
  ticker: ReturnType<typeof setInterval> | null;
}

let session: Session | null = null;

function tick(channel: string) {
  const points = usePointsStore.getState();
  if (points.earnEnabled && useStreamChatStore.getState().platforms[OWN_PLATFORM].status === 'open') points.actions.tick(channel);
}

function onEvent(s: Session, e: ConnectorEvent) {
  if (session !== s) return;
  const chat = useStreamChatStore.getState().actions;
  if (e.kind === 'message') {
    chat.receive(e.payload);
    return;
  }
  chat.setSlot(OWN_PLATFORM, { status: e.status, errorMessage: e.status === 'error' ? (e.message ?? null) : null });
  if (e.status === 'open' && !s.ticker) {
    tick(s.streamId);
    s.ticker = setInterval(() => tick(s.streamId), TICK_MS);
  }
}

/** Opens the chat of a live stream (closing any other). */
export function startStudioChat(streamId: string, selfUserId: string | null) {
  if (session?.streamId === streamId) return;
  stopStudioChat();
  const chat = useStreamChatStore.getState().actions;
  chat.clear();
  chat.setSlot(OWN_PLATFORM, { channel: streamId.trim().toLowerCase(), status: 'idle', errorMessage: null });
  const s: Session = { streamId, connector: null as unknown as ChatConnector, ticker: null };
  s.connector = new ChatConnector(streamId, (e) => onEvent(s, e), selfUserId);
  session = s;
  s.connector.connect();
}

export function stopStudioChat() {
  const s = session;
  if (!s) return;
  if (s.ticker) clearInterval(s.ticker);
  s.connector.disconnect();
  session = null;
  useStreamChatStore.getState().actions.setSlot(OWN_PLATFORM, { status: 'closed', errorMessage: null });
}

/** Sends a line of the streamer's own; fails with "Pas connecté" without a chat. */
export async function sendStudioChat(text: string): Promise<void> {
  if (!session) throw new Error('Pas connecté');
  await session.connector.sendMessage(text);
}

export const studioChatStreamId = () => session?.streamId ?? null;
