// The real-time link is held by the back end: the front end asks it to
// connect, mirrors the state it reports on "ws://state", and hands it frames.
import { useEffect } from 'react';
import { shellApi } from './api';
import type { Frame, FrameHandler, LinkHooks } from './areas/define';
import { listen, onBridgeState } from './bridge';
import { ensureNotificationPermission } from './notify';
import { useAuthStore } from './stores/auth';
import { useConnectivityStore } from './stores/connectivity';

export type { FrameHandler };
const frameHandlers = new Set<FrameHandler>();
const handlersByType = new Map<string, FrameHandler[]>();
const linkHooks: LinkHooks[] = [];
const connectedHandlers = new Set<() => void>();

/** Every frame, whatever its type (the voice engine). */
export function onFrame(h: FrameHandler) {
  frameHandlers.add(h);
  return () => frameHandlers.delete(h);
}
/** Called on every transition to connected (the offline queue flushes there). */
export function onLinkConnected(h: () => void) {
  connectedHandlers.add(h);
  return () => connectedHandlers.delete(h);
}

/** An area's handlers by frame type and its link hooks; the shell registers
 *  each area once. */
export function registerArea(frames: Record<string, FrameHandler> | undefined, hooks: LinkHooks | undefined) {
  for (const [type, handler] of Object.entries(frames ?? {})) handlersByType.set(type, [...(handlersByType.get(type) ?? []), handler]);
  if (hooks) linkHooks.push(hooks);
}

function dispatchFrame(frame: Frame) {
  for (const handler of handlersByType.get(frame.type) ?? []) {
    try {
      handler(frame);
    } catch (e) {
      console.error('[realtime] dispatch', frame.type, e);
    }
  }
}

/** A frame is used only when it is a JSON object with a text `type`. */
export function parseFrame(text: unknown): Frame | null {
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
    await shellApi.linkSend(JSON.stringify(frame));
    return true;
  } catch {
    return false;
  }
}

/** Starts the link of the signed-in session. */
export function startRealtimeLink(): () => void {
  const conn = useConnectivityStore.getState().actions;
  let was = useConnectivityStore.getState().wsConnected;
  for (const hooks of linkHooks) hooks.started?.();
  void ensureNotificationPermission();
  const offState = listen<{ kind?: string }>('ws://state', (payload) => {
    const now = payload?.kind === 'connected';
    conn.setWsConnected(now);
    if (now && !was) {
      for (const hooks of linkHooks) hooks.connected?.();
      for (const h of [...connectedHandlers]) h();
    }
    was = now;
  });
  const offMessage = listen<{ payload?: unknown }>('ws://message', (payload) => {
    const frame = parseFrame(payload?.payload);
    if (!frame) return;
    dispatchFrame(frame);
    for (const h of [...frameHandlers]) h(frame);
  });
  shellApi.linkConnect().catch(() => undefined);
  // A client that answers again (restarted, or its socket back) is asked for
  // the link once more: it holds the link, and a new one knows nothing of it.
  let reachable = true;
  const offBridge = onBridgeState((state) => {
    if (state === 'up' && !reachable) shellApi.linkConnect().catch(() => undefined);
    reachable = state === 'up';
    if (!reachable) was = false;
  });
  return () => {
    offBridge();
    offState();
    offMessage();
    shellApi.linkDisconnect().catch(() => undefined);
    conn.setWsConnected(false);
  };
}

export function useRealtimeLink() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    const stop = startRealtimeLink();
    return () => {
      stop();
      // What the link fed belongs to the session that ends.
      for (const hooks of linkHooks) hooks.stopped?.();
    };
  }, [token]);
}

export function useConnectivityWatcher() {
  useEffect(() => {
    const actions = useConnectivityStore.getState().actions;
    const set = actions.setOnline;
    set(navigator.onLine);
    const on = () => set(true);
    const off = () => set(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    const offBridge = onBridgeState((state) => actions.setClientReachable(state === 'up'));
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
      offBridge();
    };
  }, []);
}
