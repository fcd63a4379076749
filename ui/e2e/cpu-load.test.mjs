// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { busyShare, cpuLoadSampler, cpuTicks, factorOfShare, parseCpuList } from './cpu-load.mjs';

// Four cores' lines (user nice system idle iowait irq softirq steal) after
// the machine-wide one, which never counts.
const stat = (cores) => ['cpu  999 0 999 999 0 0 0 0 0 0', ...cores.map((c, n) => `cpu${n} ${c} 0 0`), 'intr 12345 0 0', ''].join('\n');
const quiet = '100 0 0 100 0 0 0 0';
const start = [quiet, quiet, quiet, quiet];

describe('the busy share of the run\'s own cores', () => {
  it.each([
    ['others flat out, own idle', '0-1', ['100 0 0 200 0 0 0 0', '100 0 0 200 0 0 0 0', '200 0 0 100 0 0 0 0', '200 0 0 100 0 0 0 0'], 0, 1],
    ['own half busy', '0-1', ['150 0 0 150 0 0 0 0', '150 0 0 150 0 0 0 0', '100 0 0 200 0 0 0 0', '100 0 0 200 0 0 0 0'], 0.5, 2],
    ['own flat out', '0-1', ['200 0 0 100 0 0 0 0', '150 0 50 100 0 0 0 0', '100 0 0 200 0 0 0 0', '100 0 0 200 0 0 0 0'], 1, 8],
    ['a list with a gap', '0,2', ['175 0 0 125 0 0 0 0', '200 0 0 100 0 0 0 0', '175 0 0 125 0 0 0 0', '200 0 0 100 0 0 0 0'], 0.75, 4],
    ['a range and a core', '1-2,3', ['100 0 0 200 0 0 0 0', '120 0 0 180 0 0 0 0', '120 0 0 180 0 0 0 0', '120 0 0 180 0 0 0 0'], 0.2, 1.3],
    ['iowait idle, nice busy', '0', ['100 10 10 150 30 0 0 0', quiet, quiet, quiet], 0.2, 1.3],
    ['steal and interrupts busy', '0', ['100 0 0 140 0 10 10 40', quiet, quiet, quiet], 0.6, 2.5],
    ['no tick between the readings', '0-3', start, 0, 1],
    ['an own core without a line', '7', ['200 0 0 100 0 0 0 0', '200 0 0 100 0 0 0 0', '200 0 0 100 0 0 0 0', '200 0 0 100 0 0 0 0'], 0, 1],
  ])('%s', (_what, list, after, share, factor) => {
    const own = parseCpuList(list);
    const got = busyShare(cpuTicks(stat(start), own), cpuTicks(stat(after), own));
    expect(got).toBeCloseTo(share, 9);
    expect(factorOfShare(got)).toBe(factor);
  });

  it.each([
    [0, 1, 1],
    [0.1, 1, 1.2],
    [0.8, 1, 5],
    [0.87, 1, 7.7],
    [0.875, 1, 8],
    [1, 1, 8],
    [0, 3, 3],
    [0.8, 2.5, 5],
  ])('a share of %s over the floor %s gives %s', (share, floor, factor) => {
    expect(factorOfShare(share, floor)).toBe(factor);
  });

  it('reads the larger of the last ten seconds\' and the last minute\'s share', () => {
    let now = 0;
    let ticks = { busy: 0, total: 0 };
    const sampler = cpuLoadSampler(() => ticks, () => now);
    expect(sampler.share()).toBe(0);
    // Fifty seconds flat out, then ten quiet ones: the minute still counts.
    for (let s = 1; s <= 60; s++) {
      now = s * 1000;
      ticks = { busy: ticks.busy + (s <= 50 ? 100 : 0), total: ticks.total + 100 };
      sampler.sample();
    }
    expect(sampler.share()).toBeCloseTo(50 / 60, 9);
    // A minute quiet, then five seconds flat out: the last seconds count.
    for (let s = 61; s <= 125; s++) {
      now = s * 1000;
      ticks = { busy: ticks.busy + (s > 120 ? 100 : 0), total: ticks.total + 100 };
      sampler.sample();
    }
    expect(sampler.share()).toBeCloseTo(0.5, 9);
  });
});
