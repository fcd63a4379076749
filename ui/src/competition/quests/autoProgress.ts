// Actions elsewhere in the app (a post, a stream, a new group) raise a page
// event; the held slots it completes are advanced to their total. A failure
// leaves the slot as it was: the player can still finish it by hand.
import { useAuthStore } from '../../shell/stores/auth';
import { slotsAdvancedBy, type QuestEvent } from './logic';
import { useQuestSlotsStore } from './store';

export const QUEST_EVENT = 'qu3nzo:quest-event';

export async function advanceFor(ev: QuestEvent): Promise<string[]> {
  if (!useAuthStore.getState().token) return [];
  const store = useQuestSlotsStore.getState();
  const done: string[] = [];
  for (const slot of slotsAdvancedBy(ev, store.myActive)) {
    try {
      await useQuestSlotsStore.getState().progress(slot.uid, slot.progressTotal, slot.progressTotal);
      done.push(slot.uid);
    } catch {
      // Ignored on purpose, see above.
    }
  }
  return done;
}

/** Listens to the page's quest events; returns the function that stops it. */
export function listenQuestEvents(): () => void {
  const on = (e: Event) => {
    const d = (e as CustomEvent<unknown>).detail;
    if (typeof d !== 'object' || d === null) return;
    const r = d as Record<string, unknown>;
    if (typeof r.event !== 'string') return;
    void advanceFor({ event: r.event, city: typeof r.city === 'string' ? r.city : null, country: typeof r.country === 'string' ? r.country : null });
  };
  window.addEventListener(QUEST_EVENT, on);
  return () => window.removeEventListener(QUEST_EVENT, on);
}
