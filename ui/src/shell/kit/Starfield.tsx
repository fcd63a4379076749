// Drifting, twinkling star field drawn on a canvas behind a screen.
import { useEffect, useRef } from 'react';
import { makeStars, prefersReducedMotion, starAlpha } from './effects';

export function Starfield({ density = 6, className = '' }: { density?: number; className?: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext?.('2d');
    if (!el || !ctx) return;
    const still = prefersReducedMotion();
    let stars = makeStars(1, 1, density);
    let w = 0;
    let h = 0;
    let frame = 0;
    const size = () => {
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      w = el.clientWidth;
      h = el.clientHeight;
      el.width = Math.round(w * ratio);
      el.height = Math.round(h * ratio);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      stars = makeStars(w, h, density);
    };
    const draw = (t: number) => {
      ctx.clearRect(0, 0, w, h);
      for (const s of stars) {
        if (!still) {
          s.y += s.speed;
          if (s.y > h + 2) s.y = -2;
        }
        const a = starAlpha(still ? s.phase : s.phase + (t / 1000) * s.twinkle);
        if (s.halo) {
          ctx.fillStyle = `rgba(${s.colour}, ${(a * 0.15).toFixed(3)})`;
          ctx.beginPath();
          ctx.arc(s.x, s.y, s.r * 3, 0, Math.PI * 2);
          ctx.fill();
        }
        ctx.fillStyle = `rgba(${s.colour}, ${a.toFixed(3)})`;
        ctx.beginPath();
        ctx.arc(s.x, s.y, s.r, 0, Math.PI * 2);
        ctx.fill();
      }
      if (!still) frame = requestAnimationFrame(draw);
    };
    size();
    draw(0);
    const onResize = () => {
      size();
      if (still) draw(0);
    };
    window.addEventListener('resize', onResize);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', onResize);
    };
  }, [density]);
  return <canvas ref={canvas} className={`qzn-starfield ${className}`} aria-hidden="true" />;
}
