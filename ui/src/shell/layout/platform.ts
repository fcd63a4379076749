// Which system the client runs on, and what the shell may offer there.
import { useEffect, useState } from 'react';
import { currentWindowLabel, framework } from '../bridge';
import { desktopApi } from '../api';

export type Platform = 'macos' | 'windows' | 'linux' | 'ios' | 'android' | 'unknown';
export type PlatformKind = 'desktop' | 'mobile' | 'web';

export interface PlatformCaps {
  kind: PlatformKind;
  canRunDocker: boolean;
  canCaptureGame: boolean;
  canUsePttGlobal: boolean;
  canRunVideoEditor: boolean;
  canRunLocalAI: boolean;
  canUseSystemTray: boolean;
  canUseGlobalShortcuts: boolean;
  canViewMultistream4x: boolean;
  canCaptureCameraOrScreen: boolean;
  canUsePttInApp: boolean;
  canUseHaptic: boolean;
}

const NAMES: Record<string, Platform> = {
  macos: 'macos', darwin: 'macos', osx: 'macos', windows: 'windows', win32: 'windows', linux: 'linux', ios: 'ios', android: 'android',
};

export function toPlatform(raw: unknown): Platform {
  return typeof raw === 'string' ? NAMES[raw.trim().toLowerCase()] ?? 'unknown' : 'unknown';
}

export function platformKind(p: Platform): PlatformKind {
  if (p === 'macos' || p === 'windows' || p === 'linux') return 'desktop';
  if (p === 'ios' || p === 'android') return 'mobile';
  return 'web';
}

export function platformCaps(p: Platform): PlatformCaps {
  const kind = platformKind(p);
  const desktop = kind === 'desktop';
  return {
    kind,
    canRunDocker: desktop,
    canCaptureGame: desktop,
    canUsePttGlobal: desktop,
    canRunVideoEditor: desktop,
    canRunLocalAI: desktop,
    canUseSystemTray: desktop,
    canUseGlobalShortcuts: desktop,
    canViewMultistream4x: desktop,
    canCaptureCameraOrScreen: desktop || kind === 'mobile',
    canUsePttInApp: true,
    canUseHaptic: kind === 'mobile',
  };
}

const SYSTEM_NAMES: Record<Platform, string> = { macos: 'macOS', windows: 'Windows', linux: 'Linux', ios: 'iOS', android: 'Android', unknown: 'Web' };
const KIND_NAMES: Record<PlatformKind, string> = { desktop: 'Desktop', mobile: 'Mobile', web: 'Web' };

/** "Desktop (Linux)", "Mobile (Android)", "Web (Web)"… */
export function platformLabel(p: Platform): string {
  return `${KIND_NAMES[platformKind(p)]} (${SYSTEM_NAMES[p]})`;
}

// Asked once per page; every component shares the answer.
let cached: Platform | null = null;
let pending: Promise<Platform> | null = null;

export function detectPlatform(): Promise<Platform> {
  if (cached) return Promise.resolve(cached);
  pending ??= framework
    .osPlatform()
    .then(toPlatform, () => 'unknown' as Platform)
    .then((p) => (cached = p));
  return pending;
}

/** Forgets the cached answer (tests). */
export function resetPlatformCache() {
  cached = null;
  pending = null;
}

export function usePlatform(): Platform {
  const [p, setP] = useState<Platform>(cached ?? 'unknown');
  useEffect(() => {
    let live = true;
    void detectPlatform().then((v) => live && setP(v));
    return () => {
      live = false;
    };
  }, []);
  return p;
}

export function usePlatformCaps(): PlatformCaps {
  return platformCaps(usePlatform());
}

const NO_DRAG = 'button, a, input, select, textarea, [role="button"], [role="menu"], [role="listbox"], [data-no-drag]';

/** Whether a press on `target` belongs to the drag region itself rather than
 *  to one of its controls. */
function onDragRegion(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && typeof el.closest === 'function' && !el.closest(NO_DRAG);
}

// A press on a drag region becomes a window move once the pointer has moved
// a few pixels: a press that does not move stays a click, so a double click
// reaches the page and toggles maximise.
const DRAG_THRESHOLD_PX = 4;
let pressed: { x: number; y: number } | null = null;

export const windowDragHandlers = {
  onMouseDown(e: React.MouseEvent) {
    pressed = e.button === 0 && e.detail < 2 && onDragRegion(e.target) ? { x: e.screenX, y: e.screenY } : null;
  },
  onMouseMove(e: React.MouseEvent) {
    if (!pressed || (e.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    if (Math.abs(e.screenX - pressed.x) + Math.abs(e.screenY - pressed.y) < DRAG_THRESHOLD_PX) return;
    pressed = null;
    desktopApi.windowStartDragging(currentWindowLabel()).catch(() => undefined);
  },
  onMouseUp() {
    pressed = null;
  },
  onDoubleClick(e: React.MouseEvent) {
    if (!onDragRegion(e.target)) return;
    pressed = null;
    framework.windowToggleMaximize().catch(() => undefined);
  },
};
