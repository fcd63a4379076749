import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Spinner } from './kit';
import { useConnectivityStore } from './stores/connectivity';

export const SPLASH_VERSION = '1.0.33';

function useParticles(canvas: React.RefObject<HTMLCanvasElement | null>) {
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const dpr = Math.min(2, window.devicePixelRatio || 1);
    let w = 0, h = 0;
    let points: { x: number; y: number; vx: number; vy: number }[] = [];
    const pointer = { x: -1e4, y: -1e4 };
    const colour = getComputedStyle(document.documentElement).getPropertyValue('--color-accent').trim() || '#6366f1';
    const resize = () => {
      w = window.innerWidth;
      h = window.innerHeight;
      el.width = w * dpr;
      el.height = h * dpr;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      const count = Math.min(120, Math.max(24, Math.round((w * h) / 9000)));
      points = Array.from({ length: count }, () => ({ x: Math.random() * w, y: Math.random() * h, vx: (Math.random() * 2 - 1) * 0.175, vy: (Math.random() * 2 - 1) * 0.175 }));
    };
    const move = (e: PointerEvent) => ((pointer.x = e.clientX), (pointer.y = e.clientY));
    resize();
    window.addEventListener('resize', resize);
    window.addEventListener('pointermove', move);
    let frame = 0;
    const draw = () => {
      ctx.clearRect(0, 0, w, h);
      for (const p of points) {
        const d = Math.hypot(pointer.x - p.x, pointer.y - p.y);
        if (d < 170 && d > 0) {
          const k = (1 - d / 170) * 0.4;
          p.x += ((pointer.x - p.x) / d) * k;
          p.y += ((pointer.y - p.y) / d) * k;
        }
        p.x += p.vx;
        p.y += p.vy;
        if (p.x < 0 || p.x > w) p.vx = -p.vx;
        if (p.y < 0 || p.y > h) p.vy = -p.vy;
      }
      ctx.strokeStyle = colour;
      ctx.fillStyle = colour;
      ctx.lineWidth = 1;
      for (let i = 0; i < points.length; i++) {
        for (let j = i + 1; j < points.length; j++) {
          const d = Math.hypot(points[i].x - points[j].x, points[i].y - points[j].y);
          if (d < 130) {
            ctx.globalAlpha = (1 - d / 130) * 0.5;
            ctx.beginPath();
            ctx.moveTo(points[i].x, points[i].y);
            ctx.lineTo(points[j].x, points[j].y);
            ctx.stroke();
          }
        }
      }
      ctx.globalAlpha = 0.85;
      for (const p of points) {
        ctx.beginPath();
        ctx.arc(p.x, p.y, 1.8, 0, Math.PI * 2);
        ctx.fill();
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', resize);
      window.removeEventListener('pointermove', move);
    };
  }, [canvas]);
}

export function Splash() {
  const { t } = useTranslation();
  const online = useConnectivityStore((s) => s.online);
  const canvas = useRef<HTMLCanvasElement>(null);
  useParticles(canvas);
  return (
    <div className="qzn-splash" data-testid="splash">
      <canvas ref={canvas} className="qzn-splash-canvas" />
      <div className="qzn-splash-front">
        <img src="/qu3nzo-mark.png" alt="" width={72} height={72} />
        <h1>Qu3nzo</h1>
        <span className="qzn-muted">v{SPLASH_VERSION}</span>
        <p className="qzn-splash-status">
          {online ? (
            <>
              <Spinner size={14} /> {t('splashView.connecting', 'Connexion en cours...')}
            </>
          ) : (
            <>
              <span className="qzn-dot-red" /> {t('splashView.offline', 'Hors ligne — vérifie ta connexion internet')}
            </>
          )}
        </p>
      </div>
    </div>
  );
}
