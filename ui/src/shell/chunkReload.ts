// A screen chunk that fails to load (often a stale page after an update)
// gets one page reload per 10 s; a second failure within that time is left
// to the error boundary, so a broken chunk cannot loop the page.
export const RELOAD_KEY = 'qu3nzo:lastPreloadReload';
export const RELOAD_WINDOW_MS = 10_000;

export interface ReloadDeps { now(): number; storage: Pick<Storage, 'getItem' | 'setItem'>; reload(): void }

/** Handles one chunk failure; returns true when it reloaded the page. */
export function onChunkFailure(event: Event, deps: ReloadDeps): boolean {
  event.preventDefault();
  let last = 0;
  try {
    last = Number(deps.storage.getItem(RELOAD_KEY) ?? 0) || 0;
  } catch {
    /* unreadable storage counts as no earlier reload */
  }
  const now = deps.now();
  if (now - last < RELOAD_WINDOW_MS) return false;
  try {
    deps.storage.setItem(RELOAD_KEY, String(now));
  } catch {
    // Without a record the next failure could reload again: do not reload.
    return false;
  }
  deps.reload();
  return true;
}

export function installChunkReloadGuard() {
  window.addEventListener('vite:preloadError', (event) => {
    onChunkFailure(event, { now: () => Date.now(), storage: sessionStorage, reload: () => window.location.reload() });
  });
}
