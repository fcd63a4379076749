// Drawing of the shooter's arena from one state, as it is: no interpolation.
import type { Tac2dState } from '../../api';

export const TEAM_COLOURS = { T: '#f6ad55', CT: '#63b3ed' } as const;
const PLAYER_RADIUS = 10;
const AIM_LENGTH = 22;
const HEALTH_WIDTH = 24;

/** What the canvas shows of a state, for its data attributes: the players
 *  drawn (dead ones as crosses), the own player's rounded position and every
 *  player's as "id:x,y" joined by semicolons. */
export function tac2dDrawn(s: Tac2dState | null): { players: number; me: string; positions: string } {
  const at = (p: { x: number; y: number }) => `${Math.round(p.x)},${Math.round(p.y)}`;
  const me = s?.players.find((p) => p.isMe);
  const positions = (s?.players ?? []).map((p) => `${p.userId}:${at(p)}`).join(';');
  return { players: s?.players.length ?? 0, me: me ? at(me) : '', positions };
}

/** The planted bomb blinks with the phase of sin(t / 150 ms). */
export const bombLit = (nowMs: number) => Math.sin(nowMs / 150) >= 0;

export function drawTac2d(ctx: CanvasRenderingContext2D, s: Tac2dState, nowMs: number, siteLabel: string) {
  ctx.fillStyle = '#1a1d23';
  ctx.fillRect(0, 0, s.width, s.height);
  ctx.font = '10px sans-serif';
  ctx.textAlign = 'left';
  for (const site of s.bombSites) {
    ctx.fillStyle = 'rgba(229, 62, 62, 0.18)';
    ctx.fillRect(site.x, site.y, site.w, site.h);
    ctx.fillStyle = 'rgba(229, 62, 62, 0.8)';
    ctx.fillText(siteLabel, site.x + 4, site.y + 12);
  }
  ctx.fillStyle = '#4a5568';
  for (const w of s.walls) ctx.fillRect(w.x, w.y, w.w, w.h);

  ctx.textAlign = 'center';
  for (const p of s.players) {
    if (p.dead) {
      ctx.strokeStyle = '#718096';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(p.x - 6, p.y - 6);
      ctx.lineTo(p.x + 6, p.y + 6);
      ctx.moveTo(p.x + 6, p.y - 6);
      ctx.lineTo(p.x - 6, p.y + 6);
      ctx.stroke();
      continue;
    }
    ctx.fillStyle = TEAM_COLOURS[p.team];
    ctx.beginPath();
    ctx.arc(p.x, p.y, PLAYER_RADIUS, 0, Math.PI * 2);
    ctx.fill();
    if (p.isMe) {
      ctx.strokeStyle = '#ffffff';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(p.x, p.y, 12, 0, Math.PI * 2);
      ctx.stroke();
    }
    ctx.strokeStyle = TEAM_COLOURS[p.team];
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(p.x, p.y);
    ctx.lineTo(p.x + Math.cos(p.angle) * AIM_LENGTH, p.y + Math.sin(p.angle) * AIM_LENGTH);
    ctx.stroke();
    const hp = Math.max(0, Math.min(100, p.hp)) / 100;
    ctx.fillStyle = '#2d3748';
    ctx.fillRect(p.x - HEALTH_WIDTH / 2, p.y - 18, HEALTH_WIDTH, 3);
    ctx.fillStyle = hp > 0.3 ? '#48bb78' : '#f56565';
    ctx.fillRect(p.x - HEALTH_WIDTH / 2, p.y - 18, HEALTH_WIDTH * hp, 3);
    ctx.fillStyle = '#e2e8f0';
    ctx.fillText(p.pseudo, p.x, p.y - 22);
  }

  ctx.fillStyle = '#fefcbf';
  for (const b of s.bullets) {
    ctx.beginPath();
    ctx.arc(b.x, b.y, 2.5, 0, Math.PI * 2);
    ctx.fill();
  }

  const bomb = s.bomb;
  if (bomb && bomb.state !== 'exploded' && bomb.state !== 'defused') {
    const planted = bomb.state === 'planted';
    ctx.fillStyle = planted && !bombLit(nowMs) ? '#742a2a' : '#e53e3e';
    ctx.beginPath();
    ctx.arc(bomb.x, bomb.y, planted ? 6 : 4, 0, Math.PI * 2);
    ctx.fill();
    if (bomb.progress > 0) {
      ctx.strokeStyle = '#faf089';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(bomb.x, bomb.y, 12, -Math.PI / 2, -Math.PI / 2 + Math.min(1, bomb.progress) * Math.PI * 2);
      ctx.stroke();
    }
  }
}
