// The rated solo queue in the party browser: the caller's standing read at
// mount and every 5 s while he waits, the waiting line with its "Quitter",
// and the match's party opened once when the pairing pass has made it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Hourglass } from 'lucide-react';
import { errorText } from '../shell/bridge';
import { Button } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';
import { useGroupsStore } from '../groups';
import { partiesApi } from './api';
import { QUEUE_POLL_MS, queueStep, useSoloQueueStore, type SoloQueueEntry } from './soloQueue';

/** Follows the caller's solo queue entry; `onMatched` receives the party of a
 *  new match once. Answers the waiting entry, or null. */
export function useSoloQueue(onMatched: (partyId: number) => void): SoloQueueEntry | null {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const status = useSoloQueueStore((st) => st.status);
  const opened = useSoloQueueStore((st) => st.opened);
  const step = queueStep(status, opened);
  const refresh = useSoloQueueStore((st) => st.actions.refresh);

  // Read at every mount: after a restart the wait shows again, and a match
  // made while the client was closed is found.
  useEffect(() => {
    if (token) refresh().catch(() => undefined);
  }, [token, refresh]);
  usePolling(refresh, QUEUE_POLL_MS, !!token && step.kind === 'waiting');

  const openMatch = step.kind === 'open' ? step : null;
  useEffect(() => {
    const queue = useSoloQueueStore.getState();
    if (!openMatch || queue.opened.includes(openMatch.matchId)) return;
    queue.actions.markOpened(openMatch.matchId);
    const pseudo = openMatch.opponent?.pseudo || (openMatch.opponent ? `#${openMatch.opponent.user_id}` : '');
    showToast({
      variant: 'success',
      title: t('parties.queue.matched', 'Adversaire trouvé'),
      description: pseudo ? t('parties.queue.against', 'Contre {{pseudo}} ({{rating}})', { pseudo, rating: openMatch.opponent?.rating ?? 1500 }) : null,
      durationMs: 3200,
    });
    onMatched(openMatch.partyId);
    // Once per match: the mark above turns the step idle.
  }, [openMatch?.matchId]);

  return step.kind === 'waiting' ? step.entry : null;
}

/** The waiting line: game, group and rating of the entry, and "Quitter". */
export function SoloQueueBanner({ entry }: { entry: SoloQueueEntry }) {
  const { t } = useTranslation();
  const stored = useGroupsStore((st) => st.groups.find((g) => g.id === entry.group_id)?.name ?? null);
  // The groups screen may not have loaded the user's groups yet: read them
  // once for the group's name.
  const [fetched, setFetched] = useState<string | null>(null);
  useEffect(() => {
    if (stored) return;
    let live = true;
    partiesApi.myGroups().then((rows) => {
      const name = rows.find((r) => r.id === entry.group_id)?.name;
      if (live && name) setFetched(name);
    });
    return () => {
      live = false;
    };
  }, [stored, entry.group_id]);
  const groupName = stored ?? fetched;
  const [leaving, setLeaving] = useState(false);
  const leave = async () => {
    setLeaving(true);
    try {
      await useSoloQueueStore.getState().actions.leave();
      showToast({ variant: 'success', title: t('parties.queue.left', "Tu as quitté la file d'attente"), durationMs: 2200 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.queue.leaveFailed', "Impossible de quitter la file d'attente"), description: errorText(e), userError: true });
    } finally {
      setLeaving(false);
    }
  };
  return (
    <section className="qzn-party-queue" data-testid="solo-queue" data-entry-id={entry.id} aria-live="polite">
      <Hourglass size={18} aria-hidden className="qzn-party-queue-icon" />
      <div>
        <b>{t('parties.queue.waiting', "Dans la file d'attente")}</b>
        <small>{t('parties.queue.hint', "La partie sera créée automatiquement à l'appariement.")}</small>
        <small data-testid="solo-queue-detail">
          {[entry.game_slug, groupName ?? entry.group_id, entry.mode, t('parties.queue.rating', 'Elo {{rating}}', { rating: entry.rating_at_join })].filter(Boolean).join(' · ')}
        </small>
      </div>
      <Button size="sm" variant="secondary" loading={leaving} disabled={leaving} onClick={leave} data-testid="solo-queue-leave">
        {t('parties.queue.leave', 'Quitter')}
      </Button>
    </section>
  );
}
