// The heads-up list of the slots the user holds: progress, place and time
// left, with a button to give a slot up. It folds away on small screens.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { IconButton, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { openHeld, progressPct, timeLeft, type TimeLeft } from './logic';
import { useQuestSlotsStore } from './store';
import { fr } from './texts';
import './quests.css';

const T = fr.quests;

export function useTimeLeftText() {
  const { t } = useTranslation();
  return (left: TimeLeft) => {
    if (left.expired) return t('quests.expired', T.expired);
    const key = left.unit === 'j' ? 'days' : left.unit === 'h' ? 'hours' : 'minutes';
    return t(`quests.${key}`, { count: left.count, defaultValue: T[key] });
  };
}

export function ActiveQuests() {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const held = useQuestSlotsStore((st) => st.myActive);
  const [now, setNow] = useState(() => Date.now());
  const [open, setOpen] = useState(true);
  const leftText = useTimeLeftText();
  useEffect(() => {
    if (token) useQuestSlotsStore.getState().refresh().catch(() => undefined);
    else useQuestSlotsStore.getState().clear();
  }, [token]);
  useEffect(() => {
    const id = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(id);
  }, []);
  const shown = openHeld(held);
  if (!token || shown.length === 0) return null;
  const release = async (uid: string) => {
    try {
      await useQuestSlotsStore.getState().release(uid);
    } catch (err) {
      showToast({ variant: 'danger', title: t('quests.releaseFailed', T.releaseFailed), description: errorText(err), userError: true });
    }
  };
  return (
    <aside className={`qzn-quests-hud${open ? '' : ' folded'}`} data-testid="active-quests">
      <button type="button" className="qzn-quests-hud-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="long">{t('quests.activeTitle', T.activeTitle)}</span><span className="short">{t('quests.activeShort', T.activeShort)}</span> ({shown.length})
      </button>
      {open && (
        <ul>
          {shown.map((q) => {
            const pct = progressPct(q.progressStep, q.progressTotal);
            return (
              <li key={q.uid} data-testid="active-quest" data-uid={q.uid}>
                <UserText as="strong">{q.title}</UserText>
                <div className="qzn-quest-bar" role="progressbar" aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100} aria-label={t('quests.progress', { pct, defaultValue: T.progress })}><span style={{ width: `${pct}%` }} /></div>
                <small>{q.scope === 'city' ? `${q.city}, ${q.country}` : q.country} · <span data-testid="quest-left">{leftText(timeLeft(q.lockedAt, q.durationHours, now))}</span></small>
                <IconButton label={t('quests.cancel', T.cancel)} variant="ghost" onClick={() => void release(q.uid)}>✕</IconButton>
              </li>
            );
          })}
        </ul>
      )}
    </aside>
  );
}
