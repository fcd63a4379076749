// Sending a Wizz from any screen: the friend menu raises "qu3nzo:nudge" with
// the user id; whoever shows friends answers it with the toasts.
import { showToast } from '../../shell/toasts';
import { useNudgeStore } from '../stores/nudges';

export const NUDGE_EVENT = 'qu3nzo:nudge';

export function requestNudge(userId: string, name: string) {
  window.dispatchEvent(new CustomEvent(NUDGE_EVENT, { detail: { userId, name } }));
}

export function sendWizz(userId: string, name: string) {
  const answer = useNudgeStore.getState().actions.send(userId, name);
  if (!answer.sent) {
    showToast({ variant: 'warning', title: 'Trop tôt', description: `Attends encore ${Math.ceil(answer.waitMs / 1000)} s avant de re-wizzer ${name}.`, userError: true });
    return false;
  }
  showToast({ variant: 'success', title: `Wizz envoyé à ${name}`, description: 'Cooldown 5 s avant de pouvoir relancer.', durationMs: 1800 });
  return true;
}

/** Listens for "qu3nzo:nudge" while mounted; answers the stop function. */
export function listenForNudgeRequests(nameOf: (userId: string) => string): () => void {
  const on = (e: Event) => {
    const d = (e as CustomEvent<{ userId?: string; name?: string }>).detail;
    if (d?.userId) sendWizz(d.userId, d.name || nameOf(d.userId));
  };
  window.addEventListener(NUDGE_EVENT, on);
  return () => window.removeEventListener(NUDGE_EVENT, on);
}
