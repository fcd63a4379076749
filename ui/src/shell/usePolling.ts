import { useEffect, useRef } from 'react';

/** Runs `callback` every `intervalMs` while the page is visible, never two at
 *  once, and once more when the page becomes visible again. No run on mount. */
export function usePolling(callback: () => unknown, intervalMs: number, enabled = true) {
  const latest = useRef(callback);
  latest.current = callback;

  useEffect(() => {
    if (!enabled) return;
    let mounted = true;
    let running = false;
    const run = async () => {
      if (!mounted || running || document.hidden) return;
      running = true;
      try {
        await latest.current();
      } catch {
        /* a failed poll waits for the next tick */
      } finally {
        running = false;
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
