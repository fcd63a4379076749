import { useEffect, useRef } from 'react';

/** Runs `callback` every `intervalMs` while the page is visible, never two at
 *  once, and once more when the page becomes visible again. No run on mount. */
export function usePolling(callback: () => unknown, intervalMs: number, enabled = true) {
  const latest = useRef(callback);
  latest.current = callback;
  // Kept across timer restarts: a run still going when the interval changes
  // must hold back the new timer's ticks too.
  const running = useRef(false);

  useEffect(() => {
    if (!enabled) return;
    let mounted = true;
    const run = async () => {
      if (!mounted || running.current || document.hidden) return;
      running.current = true;
      try {
        await latest.current();
      } catch {
        /* a failed poll waits for the next tick */
      } finally {
        running.current = false;
      }
    };
    const timer = setInterval(run, intervalMs);
    const onVisibility = () => {
      if (!document.hidden) void run();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      mounted = false;
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [intervalMs, enabled]);
}
