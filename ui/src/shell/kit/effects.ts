// Small motion effects: vibration patterns, the particle burst of likes and
// reactions, and the point field of the starfield background. All of them
// stand still when the user prefers reduced motion.

export const HAPTIC_PATTERNS = {
  light: 8,
  medium: 16,
  heavy: 30,
  success: [10, 40, 10],
  warning: [20, 60, 20],
  error: [40, 80, 40, 80, 40],
} as const;
export type HapticPattern = keyof typeof HAPTIC_PATTERNS;

export function prefersReducedMotion(): boolean {
  try {
    return typeof window !== 'undefined' && !!window.matchMedia?.('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}

/** Vibrates with a named pattern; returns whether a vibration was asked for. */
export function haptic(pattern: HapticPattern): boolean {
  if (typeof navigator === 'undefined' || typeof navigator.vibrate !== 'function' || prefersReducedMotion()) return false;
  const p = HAPTIC_PATTERNS[pattern];
  try {
    return navigator.vibrate(typeof p === 'number' ? p : [...p]);
  } catch {
    return false;
  }
}

export const BURST_EMOJI = {
  hearts: ['❤️', '💗', '💖'],
  stars: ['⭐', '✨', '🌟'],
  confetti: ['🎉', '🎊', '✨', '🎈'],
  sparkles: ['✨', '💫', '⭐'],
} as const;
export type BurstKind = keyof typeof BURST_EMOJI;

export interface BurstOptions { kind?: BurstKind; emoji?: string }

export interface BurstParticle { emoji: string; dx: number; dy: number; rotate: number; scale: number; durationMs: number; fontSize: number }

const between = (rng: () => number, lo: number, hi: number) => lo + rng() * (hi - lo);

/** Where each particle flies: evenly spread angles with ±0.3 rad of jitter,
 *  42–88 px away, lifted by 24 px. */
export function burstParticles(options: BurstOptions = {}, rng: () => number = Math.random): BurstParticle[] {
  const kind = options.kind ?? 'hearts';
  const n = kind === 'confetti' ? 16 : 12;
  const set: readonly string[] = options.emoji ? [options.emoji] : BURST_EMOJI[kind];
  return Array.from({ length: n }, (_, k) => {
    const angle = (2 * Math.PI * k) / n + between(rng, -0.3, 0.3);
    const distance = between(rng, 42, 88);
    return {
      emoji: set[Math.floor(rng() * set.length) % set.length],
      dx: Math.cos(angle) * distance,
      dy: Math.sin(angle) * distance - 24,
      rotate: between(rng, -80, 80),
      scale: between(rng, 0.7, 1.4),
      durationMs: between(rng, 620, 940),
      fontSize: between(rng, 13, 22),
    };
  });
}

let layer: HTMLDivElement | null = null;

function burstLayer(): HTMLDivElement {
  if (layer && layer.isConnected) return layer;
  layer = document.createElement('div');
  layer.className = 'qzn-burst-layer';
  layer.setAttribute('aria-hidden', 'true');
  document.body.appendChild(layer);
  return layer;
}

/** A burst of particles from a page point. Returns the number of particles drawn. */
export function burstAt(x: number, y: number, options: BurstOptions = {}): number {
  haptic('success');
  if (typeof document === 'undefined' || prefersReducedMotion()) return 0;
  const host = burstLayer();
  const particles = burstParticles(options);
  for (const p of particles) {
    const el = document.createElement('span');
    el.className = 'qzn-burst-particle';
    el.textContent = p.emoji;
    el.style.left = `${x}px`;
    el.style.top = `${y}px`;
    el.style.fontSize = `${p.fontSize.toFixed(1)}px`;
    host.appendChild(el);
    const end = `translate(-50%, -50%) translate(${p.dx.toFixed(1)}px, ${p.dy.toFixed(1)}px) rotate(${p.rotate.toFixed(0)}deg) scale(${p.scale.toFixed(2)})`;
    if (typeof el.animate === 'function') {
      const anim = el.animate(
        [
          { transform: 'translate(-50%, -50%) scale(0.4)', opacity: 1 },
          { transform: end, opacity: 0 },
        ],
        { duration: p.durationMs, easing: 'cubic-bezier(0.2, 0.7, 0.3, 1)', fill: 'forwards' },
      );
      anim.onfinish = () => el.remove();
      anim.oncancel = () => el.remove();
    } else {
      setTimeout(() => el.remove(), p.durationMs);
    }
  }
  return particles.length;
}

/** From an event: the centre of the clicked element, else the pointer position. */
export function burstFrom(event: { currentTarget?: EventTarget | null; clientX?: number; clientY?: number }, options: BurstOptions = {}): number {
  const target = event.currentTarget as Element | null | undefined;
  if (target && typeof target.getBoundingClientRect === 'function') {
    const r = target.getBoundingClientRect();
    return burstAt(r.left + r.width / 2, r.top + r.height / 2, options);
  }
  return burstAt(event.clientX ?? 0, event.clientY ?? 0, options);
}

// ------------------------------------------------------------- starfield

export interface Star { x: number; y: number; r: number; colour: string; halo: boolean; speed: number; phase: number; twinkle: number }

export const STAR_COLOURS = { acid: '0, 255, 157', ice: '87, 182, 255', white: '248, 251, 255' } as const;

export function makeStars(width: number, height: number, density = 6, rng: () => number = Math.random): Star[] {
  const count = Math.max(0, Math.round((density * width * height) / 100_000));
  return Array.from({ length: count }, () => {
    const pick = rng();
    const colour = pick < 0.18 ? STAR_COLOURS.acid : pick < 0.42 ? STAR_COLOURS.ice : STAR_COLOURS.white;
    const r = between(rng, 0.4, 2.0);
    return {
      x: rng() * width,
      y: rng() * height,
      r,
      colour,
      halo: colour !== STAR_COLOURS.white && r > 1,
      speed: between(rng, 0.02, 0.12),
      phase: rng() * Math.PI * 2,
      twinkle: between(rng, 0.6, 1.8),
    };
  });
}

export const starAlpha = (phase: number) => 0.45 + 0.55 * (0.5 + 0.5 * Math.sin(phase));
