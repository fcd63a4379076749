// What every room view shares: timers that never run two calls at once, the
// "still open" flag that drops answers arriving after the view closed, and
// the leave sent once when the view closes.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';

/** The letter a player without an avatar is drawn with. */
export const initialOf = (pseudo: string) => (Array.from(pseudo.trim())[0] ?? '?').toUpperCase();

/** The command's own sentence, else the screen's fallback. */
export function failureText(e: unknown, fallback: string): string {
  const text = errorText(e).trim();
  return text === '' ? fallback : text;
}

/** Runs `tick` every `ms` while `enabled` (once at once too with `atOnce`).
 *  A tick that comes while the previous call still waits is skipped, so a
 *  slow answer never piles calls up nor lets an older one land last. */
export function useTicker(ms: number, tick: () => unknown, { enabled = true, atOnce = false }: { enabled?: boolean; atOnce?: boolean } = {}) {
  const latest = useRef(tick);
  latest.current = tick;
  useEffect(() => {
    if (!enabled) return;
    let busy = false;
    const run = async () => {
      if (busy) return;
      busy = true;
      try {
        await latest.current();
      } catch {
        /* the next tick tries again */
      } finally {
        busy = false;
      }
    };
    if (atOnce) void run();
    const id = setInterval(() => void run(), ms);
    return () => clearInterval(id);
  }, [ms, enabled, atOnce]);
}

/** `isOpen()` is false once the view has closed. When it closes while
 *  `shouldLeave()` holds, `leave` is sent, once (its failure is ignored). The
 *  check waits one turn, so a view mounted again at once (React's strict
 *  mode does so) is not taken for a closed one. */
export function useViewClose(shouldLeave: () => boolean, leave: () => Promise<unknown>) {
  const open = useRef(false);
  const sent = useRef(false);
  const latest = useRef({ shouldLeave, leave });
  latest.current = { shouldLeave, leave };
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      setTimeout(() => {
        if (open.current || sent.current || !latest.current.shouldLeave()) return;
        sent.current = true;
        latest.current.leave().catch(() => undefined);
      }, 0);
    };
  }, []);
  return { isOpen: () => open.current };
}

/** A match view's state: read every `ms` (the first read at once), the
 *  latest answer kept; a failed read shows the command's sentence, else
 *  `fallback` ("Connexion perdue." unless the game names its own), and the
 *  reads go on. Once a state says `stopWhen`, `over` holds and the reads
 *  stop. The view leaves the room when it closes unless the latest state
 *  says the room is done. `take` puts in a state answered
 *  by another command, `showError` shows that command's failure (both
 *  ignored once the view has closed); `act` runs such a command, one at a
 *  time (`acting` meanwhile), its failure shown with its sentence or
 *  `failed`. */
export function useMatchState<S>({ ms, read, fallback, leave, done, stopWhen }: {
  ms: number; read: () => Promise<S>; fallback?: string; leave: () => Promise<unknown>; done: (s: S) => boolean;
  stopWhen?: (s: S) => boolean;
}) {
  const { t } = useTranslation();
  const [state, setState] = useState<S | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const [acting, setActing] = useState(false);
  const actingRef = useRef(false);
  const latest = useRef<S | null>(null);
  const view = useViewClose(() => latest.current === null || !done(latest.current), leave);
  // Bumped by every state taken; a read asked for before it is older than
  // what is shown and is dropped.
  const taken = useRef(0);
  /** Takes a state another command answered (a turn played, an entry sent). */
  const take = (s: S) => {
    if (!view.isOpen()) return;
    taken.current += 1;
    latest.current = s;
    setState(s);
    setError(null);
    if (stopWhen?.(s)) setOver(true);
  };
  const showError = (text: string) => {
    if (view.isOpen()) setError(text);
  };
  const act = async (call: () => Promise<S>, failed: string) => {
    if (actingRef.current) return;
    actingRef.current = true;
    setActing(true);
    try {
      take(await call());
    } catch (e) {
      showError(failureText(e, failed));
    } finally {
      actingRef.current = false;
      if (view.isOpen()) setActing(false);
    }
  };
  useTicker(ms, async () => {
    const asked = taken.current;
    try {
      const s = await read();
      if (taken.current === asked) take(s);
    } catch (e) {
      if (taken.current === asked) showError(failureText(e, fallback ?? t('rooms.match.lost')));
    }
  }, { atOnce: true, enabled: !over });
  return { state, error, latest, over, take, showError, act, acting, isOpen: view.isOpen };
}

/** Key presses and releases on the whole window while mounted; `reset` runs
 *  when the window loses the focus (keys released elsewhere never come). */
export function useWindowKeys(down: (e: KeyboardEvent) => void, up: (e: KeyboardEvent) => void, reset: () => void) {
  const latest = useRef({ down, up, reset });
  latest.current = { down, up, reset };
  useEffect(() => {
    const onDown = (e: KeyboardEvent) => latest.current.down(e);
    const onUp = (e: KeyboardEvent) => latest.current.up(e);
    const onBlur = () => latest.current.reset();
    window.addEventListener('keydown', onDown);
    window.addEventListener('keyup', onUp);
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onDown);
      window.removeEventListener('keyup', onUp);
      window.removeEventListener('blur', onBlur);
    };
  }, []);
}
