import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNudgeStore } from './stores/nudges';
import { synthBeep } from '../shell/notify';
import { showToast } from '../shell/toasts';
import '../shell/realtime.css';

export const SHAKE_MS = 520;

/** A short falling square-wave beep (880 Hz to 440 Hz). */
function beep() {
  try {
    synthBeep({ wave: 'square', peak: 0.18, attack: 'linear' });
  } catch {
    /* no audio: the shake and the toast still say it */
  }
}

/** Plays each nudge received: the page shakes, beeps and says who it was. */
export function NudgeShake() {
  const { t } = useTranslation();
  const last = useNudgeStore((s) => s.lastIncoming);
  const played = useRef<string | null>(null);
  useEffect(() => {
    if (!last || played.current === last.id) return;
    played.current = last.id;
    document.body.classList.add('qzn-shake');
    const timer = setTimeout(() => document.body.classList.remove('qzn-shake'), SHAKE_MS);
    beep();
    showToast({ title: t('nudge.received', { name: last.peerName, defaultValue: '⚡ Wizz de {{name}} !' }), description: t('nudge.receivedHint', 'Quelqu’un veut ton attention.'), durationMs: 2200 });
    return () => {
      clearTimeout(timer);
      document.body.classList.remove('qzn-shake');
    };
  }, [last, t]);
  return null;
}
