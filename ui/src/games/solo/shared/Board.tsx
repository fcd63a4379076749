// The frame of every solo game's board: its test id, its score and end for
// whoever watches the page, the keyboard focus from the start, a hint line.
import type { ReactNode, RefObject } from 'react';
import { useAutoFocus } from './hooks';
import '../solo.css';

export interface BoardProps {
  /** The catalogue id: the board is `solo-game-<id>`. */
  game: string;
  score: number;
  over: boolean;
  label: string;
  hint?: string;
  className?: string;
  /** More `data-*` attributes (without the prefix). */
  data?: Record<string, string>;
  children: ReactNode;
}

export function Board({ game, score, over, label, hint, className, data, children }: BoardProps) {
  const ref = useAutoFocus<HTMLDivElement>();
  const extra = Object.fromEntries(Object.entries(data ?? {}).map(([k, v]) => [`data-${k}`, v]));
  return (
    <div ref={ref} className={className ? `qzn-solo-board ${className}` : 'qzn-solo-board'} tabIndex={0} data-testid={`solo-game-${game}`} data-score={score} data-over={over ? 'true' : 'false'} aria-label={label} {...extra}>
      {children}
      {hint && <p className="qzn-solo-hint">{hint}</p>}
    </div>
  );
}

/** A canvas in game units; `onPointer` receives the pointer in those units. */
export function GameCanvas({ width, height, canvasRef, onPointer, onPress }: { width: number; height: number; canvasRef: RefObject<HTMLCanvasElement>; onPointer?: (x: number, y: number) => void; onPress?: () => void }) {
  return (
    <canvas
      ref={canvasRef}
      width={width}
      height={height}
      className="qzn-solo-canvas"
      onPointerMove={
        onPointer &&
        ((e) => {
          const r = e.currentTarget.getBoundingClientRect();
          const sx = r.width > 0 ? width / r.width : 1;
          const sy = r.height > 0 ? height / r.height : 1;
          onPointer((e.clientX - r.left) * sx, (e.clientY - r.top) * sy);
        })
      }
      onPointerDown={onPress}
    />
  );
}
