import { afterEach, describe, expect, it, vi } from 'vitest';
import { burstAt, burstFrom, haptic } from './effects';

function reducedMotion(on: boolean) {
  Object.defineProperty(window, 'matchMedia', { configurable: true, value: (q: string) => ({ matches: on && q.includes('reduce'), media: q }) });
}

afterEach(() => {
  vi.useRealTimers();
  reducedMotion(false);
  document.querySelector('.qzn-burst-layer')?.remove();
});

describe('haptics and bursts', () => {
  it.each([
    ['light', 8],
    ['success', [10, 40, 10]],
    ['error', [40, 80, 40, 80, 40]],
  ] as const)('%s vibrates %j', (pattern, expected) => {
    const vibrate = vi.fn(() => true);
    Object.defineProperty(navigator, 'vibrate', { configurable: true, value: vibrate });
    reducedMotion(false);
    expect(haptic(pattern)).toBe(true);
    expect(vibrate).toHaveBeenCalledWith(expected);
  });

  it('draws particles in one shared layer, removes them when done, and stays still for reduced motion', () => {
    vi.useFakeTimers();
    const vibrate = vi.fn(() => true);
    Object.defineProperty(navigator, 'vibrate', { configurable: true, value: vibrate });
    reducedMotion(false);
    expect(burstAt(10, 20, { kind: 'confetti' })).toBe(16);
    expect(burstAt(30, 40)).toBe(12);
    expect(document.querySelectorAll('.qzn-burst-layer')).toHaveLength(1);
    expect(document.querySelectorAll('.qzn-burst-layer .qzn-burst-particle')).toHaveLength(28);
    expect(vibrate).toHaveBeenCalledWith([10, 40, 10]);
    vi.advanceTimersByTime(940);
    expect(document.querySelectorAll('.qzn-burst-particle')).toHaveLength(0);

    reducedMotion(true);
    vibrate.mockClear();
    expect(burstAt(10, 20)).toBe(0);
    expect(vibrate).not.toHaveBeenCalled();
    expect(document.querySelectorAll('.qzn-burst-particle')).toHaveLength(0);
  });

  it('starts from the centre of the clicked element', () => {
    reducedMotion(false);
    const el = document.createElement('button');
    el.getBoundingClientRect = () => ({ left: 100, top: 50, width: 40, height: 20 }) as DOMRect;
    burstFrom({ currentTarget: el, clientX: 1, clientY: 1 }, { emoji: '🔥' });
    const p = document.querySelector<HTMLElement>('.qzn-burst-particle')!;
    expect([p.style.left, p.style.top, p.textContent]).toEqual(['120px', '60px', '🔥']);
  });
});
