// What a voice room adds on the desktop: the small always-on-top overlay
// window with the participants, push-to-talk on a global shortcut, and the
// per-peer connection quality.
import { useEffect, useRef } from 'react';
import { desktopApi } from '../api';
import { currentWindowLabel, listen } from '../bridge';
import type { OverlayState } from '../VoiceOverlay';

export const OVERLAY_LABEL = 'voice-overlay';
export const OVERLAY_OPTIONS = {
  url: '/', title: 'Qu3nzo Voice', width: 230, height: 220, x: 20, y: 20, alwaysOnTop: true, decorations: false, skipTaskbar: true, resizable: false, focus: false,
};

/** Opens the overlay while `open`, closes it after, and keeps it told of
 *  the room (again whenever it announces itself ready). */
export function useVoiceOverlay(open: boolean, state: OverlayState) {
  const shown = useRef(false);
  const latest = useRef(state);
  latest.current = state;
  const main = currentWindowLabel() === 'main';

  useEffect(() => {
    if (!main || !open) return;
    if (!shown.current) {
      shown.current = true;
      desktopApi.windowCreate(OVERLAY_LABEL, OVERLAY_OPTIONS).catch(() => {
        shown.current = false;
      });
    }
    const offReady = listen('voice-overlay-ready', () => void desktopApi.emit('voice-overlay-update', latest.current).catch(() => undefined));
    const offGone = listen<{ label?: unknown }>('window://destroyed', (p) => {
      if (p?.label === OVERLAY_LABEL) shown.current = false;
    });
    return () => {
      offReady();
      offGone();
      if (shown.current) {
        shown.current = false;
        desktopApi.windowClose(OVERLAY_LABEL).catch(() => undefined);
      }
    };
  }, [open, main]);

  const key = JSON.stringify(state);
  useEffect(() => {
    if (main && open) desktopApi.emit('voice-overlay-update', latest.current).catch(() => undefined);
  }, [key, open, main]);
}

/** The event the desktop layer sends for a registered shortcut. */
export const SHORTCUT_EVENT = 'global-shortcut://event';
export interface ShortcutEvent { shortcut: string; state: 'Pressed' | 'Released' }

export function readShortcutEvent(raw: unknown): ShortcutEvent | null {
  if (!raw || typeof raw !== 'object') return null;
  const p = raw as Record<string, unknown>;
  if (typeof p.shortcut !== 'string' || (p.state !== 'Pressed' && p.state !== 'Released')) return null;
  return { shortcut: p.shortcut, state: p.state };
}

/** Push-to-talk: while `active`, the key held down opens the microphone.
 *  A key the desktop cannot grab (no X11 display) leaves it off. */
export function usePushToTalk(active: boolean, key: string, onChange: (talking: boolean) => void) {
  const latest = useRef(onChange);
  latest.current = onChange;
  useEffect(() => {
    if (!active || !key || currentWindowLabel() !== 'main') return;
    let registered = false;
    let live = true;
    latest.current(false);
    const off = listen(SHORTCUT_EVENT, (raw) => {
      const e = readShortcutEvent(raw);
      if (!live || !e || e.shortcut.toLowerCase() !== key.toLowerCase()) return;
      latest.current(e.state === 'Pressed');
    });
    desktopApi.shortcutRegister([key]).then(
      () => {
        registered = true;
        if (!live) desktopApi.shortcutUnregister([key]).catch(() => undefined);
      },
      () => undefined,
    );
    return () => {
      live = false;
      off();
      if (registered) desktopApi.shortcutUnregister([key]).catch(() => undefined);
    };
  }, [active, key]);
}

export interface PeerQuality { pingMs: number | null; packetLossRatio: number | null; jitterMs: number | null }

/** One sample of a connection's statistics. */
export function qualityOf(stats: Iterable<Record<string, unknown>>): PeerQuality {
  let ping: number | null = null;
  let jitter: number | null = null;
  let lost = 0;
  let received = 0;
  let sawInbound = false;
  for (const r of stats) {
    if (r.type === 'candidate-pair' && r.nominated === true && typeof r.currentRoundTripTime === 'number') {
      const ms = Math.round(r.currentRoundTripTime * 1000);
      ping = ping === null ? ms : Math.min(ping, ms);
    }
    if (r.type === 'inbound-rtp' && r.kind === 'audio') {
      sawInbound = true;
      if (typeof r.jitter === 'number') jitter = Math.round(r.jitter * 1000);
      lost += typeof r.packetsLost === 'number' ? Math.max(0, r.packetsLost) : 0;
      received += typeof r.packetsReceived === 'number' ? r.packetsReceived : 0;
    }
  }
  const packetLossRatio = !sawInbound ? null : lost + received === 0 ? 0 : lost / (lost + received);
  return { pingMs: ping, packetLossRatio, jitterMs: jitter };
}

export const QUALITY_MS = 2_000;
