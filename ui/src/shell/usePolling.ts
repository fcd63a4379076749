import { useEffect, useRef, useState } from 'react';
import { callsBackCount, errorText, onCallsBack } from './bridge';
import { useScreenShown } from './screenShown';

/** Runs `callback` every `intervalMs` while the page is visible and the
 *  caller's screen is shown, never two at once, and once more when the page
 *  becomes visible again or the screen shows again. No run on mount. While
 *  the screen is hidden no timer runs at all. */
export function usePolling(callback: () => unknown, intervalMs: number, enabled = true) {
  useScreenPoll(callback, intervalMs, { enabled, atOnce: false });
}

/**
 * The polling routine every screen shares: runs `tick` every `ms` while
 * `enabled`, never two at once (a failure waits for the next tick), only while
 * the caller's screen is shown (`useScreenShown`) and, unless `whileHidden`,
 * while the window is visible; a screen or window showing again runs it at
 * once. `atOnce` also runs it when it starts; a new `key` (what is polled)
 * starts it again. `whileHidden` is for work that must go on with the
 * window minimised (a call's list of peers).
 */
export function useScreenPoll(
  tick: () => unknown,
  ms: number,
  { enabled = true, atOnce = true, whileHidden = false, key }: { enabled?: boolean; atOnce?: boolean; whileHidden?: boolean; key?: unknown } = {},
) {
  const latest = useRef(tick);
  latest.current = tick;
  // Kept across timer restarts: a run still going when the interval changes
  // must hold back the new timer's ticks too.
  const running = useRef(false);
  const shown = useScreenShown();
  // A screen that shows again after being hidden runs at once.
  const wasHidden = useRef(false);

  useEffect(() => {
    if (!enabled) return;
    if (!shown) {
      wasHidden.current = true;
      return;
    }
    let mounted = true;
    const run = async () => {
      if (!mounted || running.current || (!whileHidden && document.hidden)) return;
      running.current = true;
      try {
        await latest.current();
      } catch {
        /* a failed poll waits for the next tick */
      } finally {
        running.current = false;
      }
    };
    if (atOnce || wasHidden.current) void run();
    wasHidden.current = false;
    const timer = setInterval(run, ms);
    const onVisibility = () => {
      if (!document.hidden) void run();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      mounted = false;
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [ms, enabled, shown, atOnce, whileHidden, key]);
}

/** Runs `reload` while `failed`, each time calls answer again after the
 *  client or its database could not be reached (the next poll of any screen
 *  that succeeds): a screen whose load failed meanwhile shows its content
 *  again without waiting for the user. Each return is acted on once. */
export function useReloadWhenBack(reload: () => unknown, failed: boolean) {
  const latest = useRef(reload);
  latest.current = reload;
  const handled = useRef(callsBackCount());
  useEffect(() => {
    if (!failed) return;
    const run = () => {
      handled.current = callsBackCount();
      void latest.current();
    };
    // Calls may have answered again between the failure and this screen
    // showing it: that return counts too.
    if (callsBackCount() > handled.current) run();
    return onCallsBack(run);
  }, [failed]);
}

/** A number that grows each time calls answer again while `failed`
 *  (`useReloadWhenBack`): an effect that reads on mount lists it among its
 *  dependencies to read again then. */
export function useReloadStamp(failed: boolean): number {
  const [stamp, setStamp] = useState(0);
  useReloadWhenBack(() => setStamp((n) => n + 1), failed);
  return stamp;
}

/** What `read` answers, read when the caller shows and at each new `key`
 *  (what is read), and why its last read failed: a screen shows that in place
 *  of an empty list (nothing is known then). What it read stays across a
 *  failure, and a read that failed runs again once calls answer again. */
export function useReadAgain<T>(read: () => Promise<T>, key: string | number | null = null): { data: T | null; failure: string | null } {
  const [state, setState] = useState<{ data: T | null; failure: string | null; key: typeof key }>({ data: null, failure: null, key });
  const again = useReloadStamp(state.failure !== null);
  const latest = useRef(read);
  latest.current = read;
  useEffect(() => {
    let live = true;
    latest.current().then(
      (data) => live && setState({ data, failure: null, key }),
      (e: unknown) => live && setState((s) => ({ data: s.key === key ? s.data : null, failure: errorText(e), key })),
    );
    return () => {
      live = false;
    };
  }, [key, again]);
  // Another key shows nothing of what the previous one read.
  return state.key === key ? { data: state.data, failure: state.failure } : { data: null, failure: null };
}

