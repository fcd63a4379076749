// Newly unlocked achievements, one toast at a time in the bottom right corner.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ACHIEVEMENTS } from './logic';
import { useAchievementToasts } from './stores';

export const TOAST_IN_MS = 20;
export const TOAST_OUT_MS = 4200;
export const TOAST_GONE_MS = 4600;

export function AchievementToasts() {
  const { t } = useTranslation();
  const head = useAchievementToasts((s) => s.queue[0]);
  const [shown, setShown] = useState(false);

  useEffect(() => {
    if (!head) return;
    setShown(false);
    const timers = [
      setTimeout(() => setShown(true), TOAST_IN_MS),
      setTimeout(() => setShown(false), TOAST_OUT_MS),
      setTimeout(() => useAchievementToasts.getState().shift(), TOAST_GONE_MS),
    ];
    return () => timers.forEach(clearTimeout);
  }, [head]);

  const a = head ? ACHIEVEMENTS.find((x) => x.id === head.id) : undefined;
  if (!a) return null;
  return (
    <div className={`qzn-mg-ach-toast${shown ? ' shown' : ''}`} role="status" data-testid="achievement-toast" data-achievement={a.id}>
      <span className="qzn-mg-ach-emoji">{a.emoji}</span>
      <div>
        <small>{t('miniGamesHub.achievementUnlocked', 'Achievement débloqué')}</small>
        <strong>{t(`miniGamesHub.ach.${a.id}.label`)}</strong>
        <p>{t(`miniGamesHub.ach.${a.id}.desc`)}</p>
      </div>
      <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('miniGamesHub.close', 'Fermer')} data-testid="achievement-toast-close" onClick={() => useAchievementToasts.getState().shift()}>
        ×
      </button>
    </div>
  );
}
