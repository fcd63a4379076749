// The frame every match view shares: its test id after the game, the error
// line, the game's own body, and a foot with the game's hint and one button
// that leaves the room while the game runs ("Quitter") and closes the view
// once it is over ("Fermer"). The stage shows "Chargement…" in the canvas's
// proportions until the first state has come.
import type { CanvasHTMLAttributes, ReactNode, RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';

export function MatchFrame({ game, className, error, hud, hint, status, over = false, leaveId = `${game}-leave`, onClose, children }: {
  /** Names the test ids: `<game>-match`, `<game>-error`, `<game>-leave`. */
  game: string;
  className?: string;
  error: string | null;
  /** Shown above the error line (the races' laps, phase and score). */
  hud?: ReactNode;
  /** Text key of the controls' line in the foot. */
  hint?: string;
  /** Shown first in the foot (the bomb maze's powers). */
  status?: ReactNode;
  over?: boolean;
  leaveId?: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <div className={className ? `qzn-rooms-match ${className}` : 'qzn-rooms-match'} data-testid={`${game}-match`}>
      {hud}
      {error && <p className="qzn-room-error" role="alert" data-testid={`${game}-error`}>{error}</p>}
      {children}
      <footer className="qzn-rooms-foot">
        {status}
        {hint !== undefined ? <small className="qzn-muted">{t(hint)}</small> : status === undefined && <span />}
        <Button variant="secondary" size="sm" data-testid={leaveId} onClick={onClose}>{t(over ? 'rooms.lobby.close' : 'rooms.lobby.leave')}</Button>
      </footer>
    </div>
  );
}

/** "Chargement…" in the place of what the first state will show. */
export function MatchLoading({ ratio, width }: { ratio?: string; width?: string }) {
  const { t } = useTranslation();
  return <div className="qzn-rooms-placeholder" style={ratio ? { aspectRatio: ratio, width } : undefined}>{t('rooms.lobby.loading')}</div>;
}

/** The canvas's shown width: the whole stage, unless its height would then
 *  pass the room the match leaves it (the box keeps the arena's proportions,
 *  so a pointer maps straight onto the arena). */
export const canvasWidth = (width: number, height: number) => `min(100%, calc(var(--qzn-rooms-canvas-h) * ${width / height}))`;

/** The match's canvas once `shown`, else "Chargement…" in its proportions. */
export function MatchCanvas({ shown, canvas, width, height, ...rest }: CanvasHTMLAttributes<HTMLCanvasElement> & {
  shown: boolean; canvas: RefObject<HTMLCanvasElement>; width: number; height: number;
} & Record<`data-${string}`, string | number | boolean | undefined>) {
  return shown ? (
    <canvas ref={canvas} className="qzn-rooms-canvas" width={width} height={height} style={{ width: canvasWidth(width, height) }} {...rest} />
  ) : (
    <MatchLoading ratio={`${width} / ${height}`} width={canvasWidth(width, height)} />
  );
}
