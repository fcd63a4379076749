// Update check after start, the notifications it raises, and the download
// and install steps the update dialog drives.
import { useEffect } from 'react';
import { errorText, framework, listen } from './bridge';
import { desktopApi } from './api';
import { notifySystemUpdate } from './notify';
import { isNewerVersion, useUpdateStore } from './stores/update';
import { showToast } from './toasts';
import { tr } from './i18n/tr';

export const UPDATE_CHECK_DELAY_MS = 5000;
export const CHECK_FAILED = 'Impossible de contacter le serveur de mises à jour.';
const checkFailedText = () => tr('updates.checkFailed', CHECK_FAILED);
const ANDROID_MANIFEST_KEY = 'qu3nzo.updates.manifestUrl';
const DEFAULT_ANDROID_MANIFEST = 'https://dl.qu3nzo.app/fastdl/quenzo/updates/latest.json';

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished'; data?: unknown };

export interface AvailableUpdate {
  available: boolean;
  version: string;
  body: string | null;
  downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void>;
}

/** The desktop updater: the back end checks the release description and,
 *  where it can, downloads and installs, reporting progress as events. */
export async function checkDesktopUpdate(): Promise<AvailableUpdate | null> {
  const answer = await desktopApi.updateCheck();
  if (!answer || typeof answer !== 'object' || typeof answer.version !== 'string') return null;
  return {
    available: answer.available !== false,
    version: answer.version,
    body: typeof answer.body === 'string' && answer.body ? answer.body : null,
    downloadAndInstall: async (onEvent) => {
      const off = listen<DownloadEvent>('updater://download-progress', (e) => e && onEvent(e));
      try {
        await desktopApi.updateInstall(answer.version);
      } finally {
        off();
      }
    },
  };
}

/** Download progress in percent: the exact share while the size is known
 *  (never 100 before the install finished), else 50 once bytes arrived. */
export function createProgressTracker() {
  let total = 0;
  let downloaded = 0;
  return (e: DownloadEvent): number | null => {
    if (e.event === 'Started') {
      const length = Number(e.data?.contentLength);
      if (Number.isFinite(length) && length > 0) total = length;
      downloaded = 0;
      return null;
    }
    if (e.event !== 'Progress') return null;
    downloaded += Number(e.data?.chunkLength) || 0;
    if (total > 0) return Math.min(99, Math.round((downloaded / total) * 100));
    return downloaded > 0 ? 50 : null;
  };
}

function announce(version: string, description: string) {
  void notifySystemUpdate(version);
  showToast({
    title: tr('updates.systemTitle', 'Qu3nzo {{version}} disponible', { version }),
    description,
    durationMs: 12_000,
    action: { label: tr('updates.see', 'Voir'), onClick: () => useUpdateStore.getState().actions.openModal() },
  });
}

function manifestUrl(): string {
  try {
    return localStorage.getItem(ANDROID_MANIFEST_KEY) || DEFAULT_ANDROID_MANIFEST;
  } catch {
    return DEFAULT_ANDROID_MANIFEST;
  }
}

async function checkAndroid(running: string) {
  const store = useUpdateStore.getState().actions;
  const res = await fetch(manifestUrl(), { cache: 'no-store' });
  if (!res.ok) throw new Error(`Manifeste HTTP ${res.status}`);
  const manifest = (await res.json()) as { version?: unknown; notes?: unknown; platforms?: { android?: { url?: unknown } } };
  const version = typeof manifest.version === 'string' ? manifest.version : '';
  const url = typeof manifest.platforms?.android?.url === 'string' ? manifest.platforms.android.url : '';
  if (!version || !url || !isNewerVersion(version, running)) return store.setUpToDate();
  store.setAndroidAvailable(version, typeof manifest.notes === 'string' ? manifest.notes : null, url);
  announce(version, tr('updates.readyToDownload', 'Une nouvelle version est prête à télécharger.'));
}

const DESKTOP = ['windows', 'macos', 'linux'];

/** One automatic check: the updater on desktop, the manifest on Android. */
export async function runUpdateCheck(): Promise<void> {
  const store = useUpdateStore.getState().actions;
  store.setChecking();
  try {
    const platform = await framework.osPlatform();
    if (!DESKTOP.includes(platform)) {
      if (platform !== 'android') return store.setUpToDate();
      return await checkAndroid((await framework.appVersion()) ?? '0');
    }
    const update = await checkDesktopUpdate();
    if (!update?.available) return store.setUpToDate();
    store.setAvailable(update.version, update.body);
    announce(update.version, tr('updates.readyToInstall', 'Une nouvelle version est prête à installer.'));
  } catch (e) {
    console.warn('[update] check', errorText(e));
    store.setError(checkFailedText());
  }
}

let checkedThisPage = false;

/** Checks once per page, 5 s after the application shell mounted. */
export function useUpdateCheck() {
  useEffect(() => {
    if (checkedThisPage) return;
    const timer = setTimeout(() => {
      checkedThisPage = true;
      void runUpdateCheck();
    }, UPDATE_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
}

/** The dialog's install step. Answers how the dialog should end: "closed"
 *  when nothing was there to install, "installed" once relaunching, or
 *  "failed" with the error set in the store. */
export async function installUpdate(check: () => Promise<AvailableUpdate | null> = checkDesktopUpdate): Promise<'closed' | 'installed' | 'failed'> {
  const store = useUpdateStore.getState().actions;
  try {
    const update = await check();
    if (!update?.available) {
      showToast({ variant: 'warning', title: tr('updates.noneAvailable', 'Aucune mise à jour disponible') });
      store.closeModal();
      return 'closed';
    }
    const track = createProgressTracker();
    store.setDownloading(0);
    await update.downloadAndInstall((e) => {
      const percent = track(e);
      if (percent !== null) store.setDownloading(percent);
    });
    store.setInstalled();
    showToast({ variant: 'success', title: tr('updates.installedTitle', 'Mise à jour installée'), description: tr('updates.installedDesc', 'Relancement…') });
    await desktopApi.restart().catch(() => undefined);
    return 'installed';
  } catch (e) {
    store.setError(errorText(e));
    return 'failed';
  }
}

/** The APK branch of the dialog (Android builds). */
export async function openApk(url: string): Promise<boolean> {
  try {
    await framework.openUrl(url);
    showToast({
      variant: 'success',
      title: tr('updates.downloadStartedTitle', 'Téléchargement lancé'),
      description: tr('updates.downloadStartedDesc', 'Ouvre le fichier APK téléchargé pour installer la mise à jour.'),
      durationMs: 12_000,
    });
    useUpdateStore.getState().actions.closeModal();
    return true;
  } catch (e) {
    useUpdateStore.getState().actions.setError(errorText(e));
    return false;
  }
}
