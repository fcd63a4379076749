// The alert on show, over the studio stage: it comes in over 320 ms, shines
// once, plays its sound, and goes out during the last 280 ms of its time to
// live (the queue moves on by itself at the end). It sits in the stage's
// top-centre, where the broadcast canvas draws the same card.
import { useEffect, useState, type CSSProperties } from 'react';
import { renderAlert, type RenderedAlert } from './render';
import { useStreamAlertsStore } from './store';
import './alerts.css';

export const ENTRY_MS = 320;
export const EXIT_MS = 280;
export const SHIMMER_MS = 1600;

/** Plays an alert's sound at full volume; a sound that cannot play is skipped. */
export function playAlertSound(src: string | null): HTMLAudioElement | null {
  if (!src || typeof Audio === 'undefined') return null;
  try {
    const audio = new Audio(src);
    audio.volume = 1;
    void audio.play()?.catch(() => undefined);
    return audio;
  } catch {
    return null;
  }
}

export function AlertStageOverlay() {
  const current = useStreamAlertsStore((s) => s.current);
  const enabled = useStreamAlertsStore((s) => s.enabled);
  const [leaving, setLeaving] = useState(false);
  const shown = enabled ? current : null;
  const rendered = shown ? renderAlert(shown.kind, shown.payload, shown.override) : null;

  useEffect(() => {
    setLeaving(false);
    if (!shown) return;
    const audio = playAlertSound(renderAlert(shown.kind, shown.payload, shown.override).soundSrc);
    const exitIn = Math.max(0, shown.ts + shown.ttlMs - EXIT_MS - Date.now());
    const timer = setTimeout(() => setLeaving(true), exitIn);
    return () => {
      clearTimeout(timer);
      audio?.pause();
    };
  }, [shown]);

  if (!shown || !rendered) return null;
  return (
    <div className="qzn-alert-stage" aria-live="polite">
      <AlertCard key={shown.id} alert={rendered} className={leaving ? 'leaving' : ''} testId="alert-stage-card" kind={shown.kind} />
    </div>
  );
}

/** One alert card: the icon disc, the kind's label, the title and subtitle,
 *  and the shine that sweeps it once. */
export function AlertCard({ alert, className = '', testId, kind }: { alert: RenderedAlert; className?: string; testId?: string; kind?: string }) {
  return (
    <div
      className={`qzn-alert-card ${className}`}
      style={{ '--alert-accent': alert.accent, '--alert-in': `${ENTRY_MS}ms`, '--alert-out': `${EXIT_MS}ms`, '--alert-shimmer': `${SHIMMER_MS}ms` } as CSSProperties}
      data-testid={testId}
      data-kind={kind}
    >
      <span className="qzn-alert-disc">{alert.emojiSrc ? <img src={alert.emojiSrc} alt="" /> : alert.emoji}</span>
      <span className="qzn-alert-text">
        <small>{alert.label}</small>
        <strong>{alert.title}</strong>
        {alert.subtitle && <span>{alert.subtitle}</span>}
      </span>
      <span className="qzn-alert-shine" aria-hidden />
    </div>
  );
}
