// Personal quests: any quest of a place's list can also be done alone, without
// reserving the slot of the day. The card offers it; the list above the slots
// shows the user's running personal quests of the place, to complete, skip or
// give up. Acceptance is recorded on this device at once and confirmed by the
// back end (which keeps at most ten running).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useTimeLeftText } from './ActiveQuests';
import { KIND_ACCENTS, kindLabel, MAX_RUNNING_QUESTS, personalInput, personalOf, personalState, personalUid, timeLeft, type QuestSlot, type TimeLeft } from './logic';
import { usePersonalQuestsStore } from './store';
import { fr } from './texts';

const T = fr.quests.personal;

/** Reads the running personal quests again whenever the session changes; signed
 *  out, the last user's running quests are not shown. */
export function useHydratePersonalQuests() {
  const token = useAuthStore((st) => st.token);
  useEffect(() => {
    if (token) usePersonalQuestsStore.getState().hydrate().catch(() => undefined);
    else usePersonalQuestsStore.setState({ active: {}, hydratedAt: null });
  }, [token]);
}

/** The personal side of a slot card: take it alone, or where it stands. */
export function PersonalTake({ slot }: { slot: QuestSlot }) {
  const { t } = useTranslation();
  const uid = personalUid(slot);
  const state = usePersonalQuestsStore((st) => personalState(uid, st.progress, st.active));
  const [busy, setBusy] = useState(false);
  if (state === 'running') return <span className="qzn-quest-perso" data-testid="quest-perso">{t('quests.personal.running', T.running)}</span>;
  if (state === 'done') return <span className="qzn-quest-perso" data-testid="quest-perso">{t('quests.personal.done', T.done)}</span>;
  const take = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await usePersonalQuestsStore.getState().accept(personalInput(slot));
    } catch (err) {
      showToast({ variant: 'danger', title: t('quests.personal.takeFailed', T.takeFailed), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button size="sm" variant="ghost" title={t('quests.personal.takeHint', T.takeHint)} loading={busy} disabled={busy} onClick={() => void take()}>
      {t('quests.personal.take', T.take)}
    </Button>
  );
}

/** The user's running personal quests of a place; nothing when there is none. */
export function PersonalQuests({ place }: { place: string }) {
  const { t } = useTranslation();
  const progress = usePersonalQuestsStore((st) => st.progress);
  const active = usePersonalQuestsStore((st) => st.active);
  const leftText = useTimeLeftText();
  const [busy, setBusy] = useState<string | null>(null);
  const shown = personalOf(place, progress, active);
  const running = Object.values(active).filter((q) => !q.completedAt).length;
  if (shown.length === 0) return null;
  const run = async (uid: string, action: 'complete' | 'reset' | 'skip') => {
    setBusy(uid);
    try {
      await usePersonalQuestsStore.getState()[action](uid);
    } finally {
      setBusy(null);
    }
  };
  const now = Date.now();
  const remaining = (left: TimeLeft) => (left.expired ? leftText(left) : t('quests.personal.left', { left: leftText(left), defaultValue: T.left }));
  return (
    <section className="qzn-quests-perso" data-testid="personal-quests">
      <header>
        <h5>{t('quests.personal.title', T.title)}</h5>
        <small>{t('quests.personal.count', { n: running, max: MAX_RUNNING_QUESTS, defaultValue: T.count })}</small>
      </header>
      <ul className="qzn-quest-list">
        {shown.map((q) => (
          <li key={q.uid} className="qzn-quest-card" data-testid="personal-quest" data-uid={q.uid} style={{ borderColor: KIND_ACCENTS[q.kind] }}>
            <span className="qzn-quest-kind" style={{ color: KIND_ACCENTS[q.kind] }}>{kindLabel(q.kind)}</span>
            <UserText as="strong">{q.title}</UserText>
            <small>{q.reward} · {remaining(timeLeft(q.acceptedAt, q.durationHours, now))}</small>
            <div className="qzn-quest-actions">
              <Button size="sm" disabled={busy === q.uid} onClick={() => void run(q.uid, 'complete')}>{t('quests.personal.complete', T.complete)}</Button>
              <Button size="sm" variant="ghost" disabled={busy === q.uid} onClick={() => void run(q.uid, 'skip')}>{t('quests.personal.skip', T.skip)}</Button>
              <Button size="sm" variant="secondary" disabled={busy === q.uid} onClick={() => void run(q.uid, 'reset')}>{t('quests.personal.cancel', T.cancel)}</Button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
