// Pieces both practice screens share: the practice note and the clocks of
// their relative times.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ago } from './logic';
import { fr } from './texts';
import { formatDate } from '../../shell/i18n/time';

const T = fr.matchmaking;

/** The note both practice screens carry, so neither passes for the real queue or a real scan. */
export function PracticeNotice() {
  const { t } = useTranslation();
  return (
    <p className="qzn-mm-practice" role="note" data-testid="practice-notice">
      {t('matchmaking.practice', T.practice)}
    </p>
  );
}

/** Re-renders every `ms` while `on`, answering the current time. */
export function useNow(ms: number, on = true) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    setNow(Date.now());
    const id = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(id);
  }, [ms, on]);
  return now;
}

/** Words how long ago a time was, in the interface language. */
export function useAgo() {
  const { t, i18n } = useTranslation();
  return (at: number, now: number) => {
    const a = ago(at, now);
    if (a.key === 'date') return formatDate(at, { day: '2-digit', month: '2-digit', year: 'numeric' }, i18n.language);
    return t(`matchmaking.${a.key}`, T[a.key], { count: a.count });
  };
}

