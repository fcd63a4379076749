// Drawing of the bomb maze from one state: the grid in 34-pixel tiles on the
// biome's checkerboard, power-ups, bombs, flames, then the players (avatars
// clipped in circles, else a disc with the initial).
import type { BombixPlayer, BombixState } from '../../api';
import { drawCellToken } from '../tokens';
import { biomeOf } from './biomes';

export const TILE = 34;
export const POWERUP_EMOJI: Readonly<Record<string, string>> = { bomb: '💣', fire: '🔥', speed: '👟', kick: '🦵', shield: '🛡️', pierce: '⚡' };

/** The colour of the cell (x, y) holding `ch`: a hash is a wall, a plus a
 *  crate, an asterisk a bush, anything else the biome's floor. */
export function tileColour(ch: string, x: number, y: number, biome: string | undefined): string {
  if (ch === '#') return '#3a3f47';
  if (ch === '+') return '#9c6b3c';
  if (ch === '*') return '#1e6b2c';
  return biomeOf(biome).floors[(x + y) % 2];
}

/** The players drawn: a hidden player only when it is the viewer. */
export const drawnPlayers = (s: BombixState): BombixPlayer[] => s.players.filter((p) => !p.hidden || p.seat === s.mySeat);

export type BombixOutcome = { kind: 'win' } | { kind: 'winner'; pseudo: string } | { kind: 'draw' };
export function bombixOutcome(s: BombixState | null): BombixOutcome | null {
  if (!s?.finished) return null;
  if (s.winnerSeat === null) return { kind: 'draw' };
  if (s.winnerSeat === s.mySeat) return { kind: 'win' };
  return { kind: 'winner', pseudo: s.players.find((p) => p.seat === s.winnerSeat)?.pseudo ?? '' };
}

/** The own player's powers, or null when dead (or watching without a seat). */
export function ownPowers(s: BombixState): string | null {
  const me = s.players.find((p) => p.seat === s.mySeat);
  if (!me || !me.alive) return null;
  const flags = [me.canKick && POWERUP_EMOJI.kick, me.pierce && POWERUP_EMOJI.pierce, me.shield && POWERUP_EMOJI.shield].filter(Boolean);
  return [`${POWERUP_EMOJI.bomb} ${me.maxBombs}`, `${POWERUP_EMOJI.fire} ${me.range}`, `${POWERUP_EMOJI.speed} ${me.speed}`, ...flags].join(' · ');
}

const centre = (n: number) => n * TILE + TILE / 2;

export function drawBombix(ctx: CanvasRenderingContext2D, s: BombixState, avatar: (url: string) => CanvasImageSource | null) {
  s.grid.forEach((row, y) => {
    for (let x = 0; x < s.width; x++) {
      ctx.fillStyle = tileColour(row[x] ?? '.', x, y, s.room.biome);
      ctx.fillRect(x * TILE, y * TILE, TILE, TILE);
    }
  });
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = '20px sans-serif';
  for (const p of s.powerups) ctx.fillText(POWERUP_EMOJI[p.kind] ?? '?', centre(p.x), centre(p.y));
  ctx.fillStyle = '#111';
  for (const b of s.bombs) {
    ctx.beginPath();
    ctx.arc(centre(b.x), centre(b.y), TILE * 0.35, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.fillStyle = 'rgba(246, 173, 85, 0.85)';
  for (const e of s.explosions) ctx.fillRect(e.x * TILE + 2, e.y * TILE + 2, TILE - 4, TILE - 4);

  for (const p of drawnPlayers(s)) {
    const { cx, cy, r } = drawCellToken(ctx, TILE, p, s.mySeat, avatar, !p.alive);
    if (p.shield) {
      ctx.strokeStyle = '#00e5ff';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(cx, cy, r + 3, 0, Math.PI * 2);
      ctx.stroke();
    }
  }
}
