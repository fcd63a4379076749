// A browser tab left open across a client restart takes the new launch key
// from its address without reloading (../bridge). The client behind the key
// holds only the session it restored from the keyring, so the page asks it
// at once, holding its other session calls meanwhile: the same session
// carries on, another one it restored replaces the page's, and none sends the
// user back to the sign-in form with one sentence.
import { holdSessionCalls, onBridgeState, onLaunchKey } from '../bridge';
import { tr } from '../i18n/tr';
import { useAuthStore } from '../stores/auth';
import { showToast } from '../toasts';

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
 *  taken; answers the function that stops watching. */
export function watchRelaunch(): () => void {
  let retry: (() => void) | null = null;
  const check = () => {
    retry?.();
    retry = null;
    if (!useAuthStore.getState().token) return;
    const outcome = useAuthStore.getState().actions.confirmSession();
    holdSessionCalls(outcome);
    void outcome.then((found) => {
      if (found === 'lost') {
        showToast({ variant: 'warning', title: tr('authRouter.sessionLost', 'Le client Qu3nzo a redémarré sans reprendre ta session : reconnecte-toi.'), durationMs: 12000 });
      }
      // A key the client does not answer to yet: asked again once it does.
      if (found === 'unreachable') retry = onNextUp(check);
    });
  };
  const offKey = onLaunchKey(check);
  return () => {
    offKey();
    retry?.();
  };
}
