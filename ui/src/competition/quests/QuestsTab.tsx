// The day's quest slots of a city or a country: each card shows what the slot
// asks and, for the viewer, whether it can be taken, is theirs, is held by
// another player or is done for the day, and offers it as a personal quest.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, Spinner, UserText } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { questsApi } from '../api';
import { holdsOpenSlot, KIND_ACCENTS, kindLabel, slotsFrom, slotState, type QuestSlot } from './logic';
import { PersonalQuests, PersonalTake, useHydratePersonalQuests } from './PersonalQuests';
import { ownUserId, useQuestSlotsStore } from './store';
import { fr } from './texts';
import './quests.css';

const T = fr.quests;

export type QuestPlace = { type: 'city'; city: string; country: string } | { type: 'country'; country: string };

type Load = { state: 'loading' } | { state: 'error'; error: string } | { state: 'ready'; slots: QuestSlot[] };

export function SlotCard({ slot, userId, busyElsewhere }: { slot: QuestSlot; userId: number | null; busyElsewhere: boolean }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const state = slotState(slot, userId);
  const run = async (action: 'claim' | 'release') => {
    if (busy) return;
    setBusy(true);
    try {
      await useQuestSlotsStore.getState()[action](slot.uid);
    } catch (err) {
      const title = action === 'claim' ? t('quests.acceptFailed', T.acceptFailed) : t('quests.releaseFailed', T.releaseFailed);
      showToast({ variant: 'danger', title, description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const done = state === 'mine_done' || state === 'done_other';
  return (
    <li className="qzn-quest-card" data-testid="quest-slot" data-uid={slot.uid} data-state={state} style={{ borderColor: KIND_ACCENTS[slot.kind] }}>
      <span className="qzn-quest-kind" style={{ color: KIND_ACCENTS[slot.kind] }}>{kindLabel(slot.kind)}</span>
      <UserText as="strong">{slot.title}</UserText>
      <UserText as="p">{slot.description}</UserText>
      <small>{slot.reward}</small>
      {done && <span className="qzn-quest-status" data-testid="quest-done">{t('quests.done', T.done)} · {t('quests.doneBy', T.doneBy)} @{slot.completedByUsername ?? ''}</span>}
      {state === 'locked_other' || state === 'mine_active' ? <span className="qzn-quest-status">{t('quests.taken', T.taken)} · {t('quests.heldBy', T.heldBy)} @{slot.lockedByUsername ?? ''}</span> : null}
      <div className="qzn-quest-actions">
        {state === 'free' && (busyElsewhere
          ? <><Button size="sm" disabled>{t('quests.activeElsewhere', T.activeElsewhere)}</Button><small>{t('quests.activeHint', T.activeHint)}</small></>
          : <Button size="sm" loading={busy} disabled={busy} onClick={() => void run('claim')}>{t('quests.accept', T.accept)}</Button>)}
        {state === 'mine_active' && <><span>{t('quests.running', T.running)}</span><Button size="sm" variant="secondary" loading={busy} disabled={busy} onClick={() => void run('release')}>{t('quests.giveUp', T.giveUp)}</Button></>}
        {state === 'locked_other' && <span>{t('quests.lockedOther', T.lockedOther)}</span>}
        {done && <span>{t('quests.backTomorrow', T.backTomorrow)}</span>}
        {state !== 'mine_active' && state !== 'mine_done' && <PersonalTake slot={slot} />}
      </div>
    </li>
  );
}

export function QuestsTab({ place, onCount }: { place: QuestPlace; onCount?: (n: number) => void }) {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const version = useQuestSlotsStore((st) => st.version);
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const key = place.type === 'city' ? `city:${place.city}:${place.country}` : `country:${place.country}`;
  useEffect(() => {
    let live = true;
    setLoad((l) => (l.state === 'ready' ? l : { state: 'loading' }));
    (place.type === 'city' ? questsApi.citySlots(place.city, place.country) : questsApi.countrySlots(place.country))
      .then((reply) => {
        if (!live) return;
        const slots = slotsFrom(reply);
        setLoad({ state: 'ready', slots });
        onCount?.(slots.length);
      })
      .catch((err: unknown) => live && setLoad({ state: 'error', error: errorText(err) }));
    return () => {
      live = false;
    };
    // The place is read through its key; onCount is a notification only.
  }, [token, key, version]);
  useHydratePersonalQuests();
  const slots = load.state === 'ready' ? load.slots : [];
  const pager = usePager(slots.length, key, 10);
  const userId = ownUserId();
  const name = place.type === 'city' ? place.city : place.country;
  const completed = slots.filter((q) => q.completedAt).length;
  const holding = holdsOpenSlot(slots, userId);
  return (
    <section className="qzn-quests" data-testid="quests-tab">
      <header><h4>{t('quests.header', { city: name, defaultValue: T.header })}</h4><span data-testid="quests-count">{completed}/{slots.length}</span></header>
      <PersonalQuests place={name} />
      {load.state === 'loading' && <p><Spinner size={14} /> {t('quests.loading', T.loading)}</p>}
      {load.state === 'error' && <p role="alert">{t('quests.error', { error: load.error, defaultValue: T.error })}</p>}
      {load.state === 'ready' && slots.length === 0 && <p>{t('quests.none', T.none)}</p>}
      {slots.length > 0 && (
        <>
          <ul className="qzn-quest-list">
            {slots.slice(pager.start, pager.end).map((q) => <SlotCard key={q.uid} slot={q} userId={userId} busyElsewhere={holding} />)}
          </ul>
          <Pager pager={pager} total={slots.length} label={t('quests.pageUnit', T.pageUnit)} hideWhenSingle />
        </>
      )}
    </section>
  );
}
