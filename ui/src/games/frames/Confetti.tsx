// A burst of confetti over a cleared tier or a new record.
import { useMemo } from 'react';

export const CONFETTI_PIECES = 28;
const COLOURS = ['#ff4d6d', '#ffd166', '#06d6a0', '#4cc9f0', '#b36bff', '#ff9f1c'];

export function Confetti() {
  const pieces = useMemo(
    () =>
      Array.from({ length: CONFETTI_PIECES }, (_, i) => ({
        left: Math.random() * 100,
        delay: Math.random() * 0.4,
        duration: 1.6 + Math.random() * 1.4,
        drift: (Math.random() * 2 - 1) * 100,
        colour: COLOURS[i % COLOURS.length],
      })),
    [],
  );
  return (
    <div className="qzn-confetti" aria-hidden="true" data-testid="frame-confetti">
      {pieces.map((p, i) => (
        <span
          key={i}
          style={{ left: `${p.left}%`, background: p.colour, animationDelay: `${p.delay}s`, animationDuration: `${p.duration}s`, ['--drift' as string]: `${p.drift}px` }}
        />
      ))}
    </div>
  );
}
