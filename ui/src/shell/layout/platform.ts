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

/** Starts moving the window when the primary button goes down on a drag
 *  region itself (not on one of its buttons, fields or links). */
export function startWindowDrag(e: React.MouseEvent) {
  if (e.button !== 0) return;
  const target = e.target as HTMLElement | null;
  if (target?.closest('button, a, input, select, textarea, [role="button"], [data-no-drag]')) return;
  desktopApi.windowStartDragging(currentWindowLabel()).catch(() => undefined);
}
