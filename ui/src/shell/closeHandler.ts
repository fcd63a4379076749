// Closing the window from the system (taskbar, window manager): friends see
// the user go offline, local game servers are asked to stop, and the window
// goes away. A server that does not answer never holds the window open for
// more than five seconds.
import { currentWindowLabel, listen } from './bridge';
import { desktopApi } from './api';
import { sendFrame } from './realtime';
import { useAuthStore } from './stores/auth';

export const STOP_SERVERS_WAIT_MS = 5000;
const INSTALL_STATE_PREFIX = 'qu3nzo:installState:';

const isWindows = () => typeof navigator !== 'undefined' && /win/i.test(navigator.userAgent);

/** The pid files of the game servers installed on this machine. */
export function localServerPidFiles(): string[] {
  const windows = isWindows();
  const out: string[] = [];
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (!key?.startsWith(INSTALL_STATE_PREFIX)) continue;
    try {
      const state = JSON.parse(localStorage.getItem(key) ?? 'null') as { vars?: Record<string, unknown> } | null;
      const dir = state?.vars?.install_dir || state?.vars?.data_dir;
      if (typeof dir !== 'string' || !dir) continue;
      out.push(`${dir.replace(/[\\/]+$/, '')}${windows ? '\\' : '/'}server.pid`);
    } catch {
      /* an unreadable entry names no server */
    }
  }
  return out;
}

/** The kill command for one pid, as the shell plug-in runs it. */
export function killCommand(pid: number): { program: string; args: string[] } {
  return isWindows()
    ? { program: 'cmd', args: ['/c', `taskkill /T /F /PID ${pid}`] }
    : { program: 'bash', args: ['-c', `kill -TERM ${pid} 2>/dev/null || true`] };
}

async function stopOne(pidFile: string): Promise<void> {
  if ((await desktopApi.fileExists(pidFile)) !== true) return;
  const text = String(await desktopApi.readTextFile(pidFile)).trim();
  if (!/^\d+$/.test(text)) return;
  const pid = Number(text);
  if (!Number.isSafeInteger(pid) || pid <= 0) return;
  const { program, args } = killCommand(pid);
  await desktopApi.execute(program, args);
}

/** Asks every local game server to stop; all at once, failures ignored. */
export function stopLocalServers(): Promise<unknown> {
  return Promise.allSettled(localServerPidFiles().map((f) => stopOne(f)));
}

function announceOffline() {
  if (!useAuthStore.getState().token) return;
  sendFrame({ type: 'presence.update', presence: 'offline', game: null }).catch(() => undefined);
}

let closing = false;

export async function handleCloseRequest(): Promise<void> {
  if (closing) return;
  closing = true;
  try {
    announceOffline();
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([stopLocalServers(), new Promise((resolve) => (timer = setTimeout(resolve, STOP_SERVERS_WAIT_MS)))]);
    clearTimeout(timer);
    await desktopApi.windowDestroy(currentWindowLabel()).catch(() => undefined);
  } finally {
    closing = false;
  }
}

/** Installed once by the application shell. */
export function installCloseHandler(): () => void {
  // Every page hears the event; only the window it names acts on it.
  const offClose = listen<{ label?: unknown }>('window://close-requested', (payload) => {
    if ((payload?.label ?? 'main') === currentWindowLabel()) void handleCloseRequest();
  });
  const onUnload = () => announceOffline();
  window.addEventListener('beforeunload', onUnload);
  return () => {
    offClose();
    window.removeEventListener('beforeunload', onUnload);
  };
}
