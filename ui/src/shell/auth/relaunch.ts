// A browser tab left open across a client restart takes the new launch key
// from its address without reloading (../bridge). The client behind the key
// holds only the session it restored from the keyring, so the page asks it
// at once, holding its other session calls meanwhile: the same session
// carries on, another one it restored replaces the page's and the tab says
// once which account it now shows, and none sends the user back to the
// sign-in form with one sentence. A page whose session the
// client refuses (signed out in another tab or in the window) asks it the
// same way at that call.
import { holdSessionCalls, onBridgeState, onLaunchKey, onSessionRefused } from '../bridge';
import { tr } from '../i18n/tr';
import { useAuthStore } from '../stores/auth';
import { useToastStore } from '../stores/toast';
import { showToast } from '../toasts';

/** After a check that found the page's session kept, refusals are not
 *  checked again for this long: a command that refuses it for its own
 *  reasons does not ask the keyring at each poll. */
const KEPT_QUIET_MS = 10_000;

const restarted = () => tr('authRouter.sessionLost', 'Le client Qu3nzo a redémarré sans reprendre ta session : reconnecte-toi.');
const ended = () => tr('authRouter.sessionEnded', 'Ta session a pris fin : reconnecte-toi.');
const switched = (name: string) => tr('authRouter.sessionSwitched', 'Le client Qu3nzo a maintenant la session de {{name}} : cet onglet continue avec ce compte.', { name });

/** The toasts of the screens signed in before: they spoke of a session the
 *  page no longer holds. */
function dropToasts() {
  const toasts = useToastStore.getState();
  for (const toast of toasts.toasts) toasts.actions.removeToast(toast.id);
}

/** The flows by which the page ends its own session (an account deleted,
 *  then signed out) still running: the client refuses the session for them,
 *  and its refusals meanwhile are the page's doing, not a session ended
 *  elsewhere. */
let ownEnds = 0;

/** Runs `flow`, during which the refusals of the page's session are its own:
 *  nothing is asked of the client for them, and what the flow tells the user
 *  stays. */
export async function endingSession<T>(flow: () => Promise<T>): Promise<T> {
  ownEnds += 1;
  try {
    return await flow();
  } finally {
    ownEnds -= 1;
  }
}

/** Runs `run` the next time the client answers again after not answering. */
function onNextUp(run: () => void): () => void {
  let down = false;
  let done = false;
  // A known state is told at once: only a later return counts.
  const off = onBridgeState((state) => {
    if (state === 'down') down = true;
    else if (down && !done) {
      done = true;
      run();
    }
  });
  return () => {
    done = true;
    off();
  };
}

/** Checks the page's session with the client each time a new launch key is
 *  taken, and when the client refuses it; answers the function that stops
 *  watching. */
export function watchRelaunch(): () => void {
  let retry: (() => void) | null = null;
  let checking = false;
  let keptAt = -Infinity;
  const check = (lost: () => string) => {
    retry?.();
    retry = null;
    if (!useAuthStore.getState().token) return;
    const shown = useAuthStore.getState().user?.id ?? null;
    const outcome = useAuthStore.getState().actions.confirmSession();
    holdSessionCalls(outcome);
    checking = true;
    void outcome.then((found) => {
      checking = false;
      if (found === 'kept') keptAt = Date.now();
      if (found === 'lost' && ownEnds === 0) {
        // The signed-in screens' own failures are gone with them: the
        // sign-in form shows this sentence alone.
        dropToasts();
        showToast({ variant: 'warning', title: lost(), durationMs: 12000 });
      }
      const user = useAuthStore.getState().user;
      if (found === 'replaced' && user?.id !== shown) {
        // Another account carries on in this tab: said once, by its name,
        // so nothing written next goes out under it unawares. The same
        // account signed in again carries on without a word.
        dropToasts();
        showToast({ variant: 'warning', title: switched(user?.nickname || user?.displayName || ''), durationMs: 12000 });
      }
      // A client that does not answer yet: asked again once it does.
      if (found === 'unreachable') retry = onNextUp(() => check(lost));
    });
  };
  const offKey = onLaunchKey(() => check(restarted));
  const offRefused = onSessionRefused((token) => {
    if (checking || ownEnds > 0 || token !== useAuthStore.getState().token || Date.now() - keptAt < KEPT_QUIET_MS) return;
    check(ended);
  });
  return () => {
    offKey();
    offRefused();
    retry?.();
  };
}
