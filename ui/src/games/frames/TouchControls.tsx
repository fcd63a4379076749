// On-screen keys for the keyboard games on a small touch screen: a pad
// holds its key while pressed, an action button taps it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { breakpointOf } from '../../shell/kit/breakpoints';

export const TAP_MS = 60;
const keyOf = (key: string) => (key === ' ' ? 'Space' : key);
const send = (type: 'keydown' | 'keyup', key: string) => window.dispatchEvent(new KeyboardEvent(type, { key, code: keyOf(key), bubbles: true }));

export const hasTouchControls = (gameId: string) => gameId === 'snake' || gameId === 'tetris' || gameId === 'flappy';

export function useSmallScreen(): boolean {
  const get = () => typeof window !== 'undefined' && ['xs', 'sm'].includes(breakpointOf(window.innerWidth));
  const [small, setSmall] = useState(get);
  useEffect(() => {
    const on = () => setSmall(get());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return small;
}

function PadKey({ k, label }: { k: string; label: string }) {
  const [held, setHeld] = useState(false);
  const up = () => {
    if (!held) return;
    setHeld(false);
    send('keyup', k);
  };
  return (
    <button
      type="button"
      className="qzn-touch-pad-key"
      aria-label={label}
      data-testid={`touch-${k}`}
      onPointerDown={(e) => {
        e.preventDefault();
        setHeld(true);
        send('keydown', k);
      }}
      onPointerUp={up}
      onPointerCancel={up}
      onPointerLeave={up}
    >
      {label}
    </button>
  );
}

function TapKey({ k, label, testId }: { k: string; label: string; testId: string }) {
  return (
    <button
      type="button"
      className="qzn-touch-tap"
      data-testid={testId}
      onPointerDown={(e) => {
        e.preventDefault();
        send('keydown', k);
        setTimeout(() => send('keyup', k), TAP_MS);
      }}
    >
      {label}
    </button>
  );
}

export function TouchControls({ gameId }: { gameId: string }) {
  const { t } = useTranslation();
  if (gameId === 'flappy') return <div className="qzn-touch" data-testid="touch-controls"><TapKey k=" " label={t('miniGamesHub.touch.flap', 'Flap')} testId="touch-flap" /></div>;
  return (
    <div className="qzn-touch" data-testid="touch-controls">
      <div className="qzn-touch-pad">
        <span />
        <PadKey k="ArrowUp" label="▲" />
        <span />
        <PadKey k="ArrowLeft" label="◀" />
        <span />
        <PadKey k="ArrowRight" label="▶" />
        <span />
        <PadKey k="ArrowDown" label="▼" />
        <span />
      </div>
      {gameId === 'tetris' && (
        <div className="qzn-touch-actions">
          <TapKey k="ArrowUp" label={t('miniGamesHub.touch.turn', 'Turn')} testId="touch-turn" />
          <TapKey k=" " label={t('miniGamesHub.touch.drop', 'Drop')} testId="touch-drop" />
        </div>
      )}
    </div>
  );
}
