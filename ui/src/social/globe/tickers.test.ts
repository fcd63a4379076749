import { expect, it } from 'vitest';
import './tickers';
import ThreeGlobe from 'three-globe';

const countFrames = async (ms: number) => {
  let n = 0;
  const real = globalThis.requestAnimationFrame;
  globalThis.requestAnimationFrame = ((cb: FrameRequestCallback) => (n++, real(cb))) as typeof requestAnimationFrame;
  await new Promise((ok) => setTimeout(ok, ms));
  globalThis.requestAnimationFrame = real;
  return n;
};

it('leaves no display-frame loop behind: none from the import, none after a globe is destroyed', async () => {
  await countFrames(100);
  expect(await countFrames(300)).toBe(0);
  const globe = new ThreeGlobe({ animateIn: false });
  globe.ringsData([{ lat: 48.85, lng: 2.35 }]);
  expect(await countFrames(300)).toBeGreaterThan(0);
  globe.pauseAnimation();
  await countFrames(50);
  expect(await countFrames(300)).toBe(0);
  globe.resumeAnimation();
  expect(await countFrames(300)).toBeGreaterThan(0);
  globe._destructor();
  await countFrames(50);
  expect(await countFrames(300)).toBe(0);
});
