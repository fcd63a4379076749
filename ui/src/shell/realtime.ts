// The real-time link is held by the back end: the front end asks it to
// connect, mirrors the state it reports on "ws://state", and hands it frames.
import { useEffect } from 'react';
import { invoke, listen } from './bridge';
import { ensureNotificationPermission } from './notify';
import { dispatchFrame } from '../social/frames';
import { useAuthStore } from './stores/auth';
import { refreshSyncQueueCount, useChannelMessagesStore } from '../social/stores/channelMessages';
import { useConnectivityStore } from './stores/connectivity';
import { useDmStore } from '../social/stores/dm';
import { useNudgeStore } from '../social/stores/nudges';

export type FrameHandler = (frame: { type: string; [k: string]: unknown }) => void;
const frameHandlers = new Set<FrameHandler>();
const connectedHandlers = new Set<() => void>();

export function onFrame(h: FrameHandler) {
  frameHandlers.add(h);
  return () => frameHandlers.delete(h);
}
/** Called on every transition to connected (the offline queue flushes there). */
export function onLinkConnected(h: () => void) {
  connectedHandlers.add(h);
  return () => connectedHandlers.delete(h);
}

/** A frame is used only when it is a JSON object with a text `type`. */
export function parseFrame(text: unknown): { type: string; [k: string]: unknown } | null {
  if (typeof text !== 'string') return null;
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) && typeof v.type === 'string' ? v : null;
  } catch {
    return null;
  }
}

/** Sends one frame. Resolves true only when the link is connected and the
 *  back end took the frame; callers keep anything that was not delivered. */
export async function sendFrame(frame: Record<string, unknown>): Promise<boolean> {
  if (!useConnectivityStore.getState().wsConnected) return false;
  try {
    await invoke('ws_send', { payload: JSON.stringify(frame) });
    return true;
  } catch {
    return false;
  }
}

export function startRealtimeLink(token: string): () => void {
  const conn = useConnectivityStore.getState().actions;
  let was = useConnectivityStore.getState().wsConnected;
  void refreshSyncQueueCount();
  void ensureNotificationPermission();
  const offState = listen<{ kind?: string }>('ws://state', (payload) => {
    const now = payload?.kind === 'connected';
    conn.setWsConnected(now);
    if (now && !was) {
      void useChannelMessagesStore.getState().actions.flushSyncQueue();
      for (const h of [...connectedHandlers]) h();
    }
    was = now;
  });
  const offMessage = listen<{ payload?: unknown }>('ws://message', (payload) => {
    const frame = parseFrame(payload?.payload);
    if (!frame) return;
    try {
      dispatchFrame(frame);
    } catch (e) {
      console.error('[realtime] dispatch', frame.type, e);
    }
    for (const h of [...frameHandlers]) h(frame);
  });
  invoke('ws_connect', { token }).catch(() => undefined);
  return () => {
    offState();
    offMessage();
    invoke('ws_disconnect').catch(() => undefined);
    conn.setWsConnected(false);
  };
}

export function useRealtimeLink() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    const stop = startRealtimeLink(token);
    return () => {
      stop();
      // What the link fed belongs to the session that ends.
      useChannelMessagesStore.getState().actions.reset();
      useDmStore.getState().actions.reset();
      useNudgeStore.getState().actions.reset();
    };
  }, [token]);
}

export function useConnectivityWatcher() {
  useEffect(() => {
    const set = useConnectivityStore.getState().actions.setOnline;
    set(navigator.onLine);
    const on = () => set(true);
    const off = () => set(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
}
