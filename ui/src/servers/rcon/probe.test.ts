import { describe, expect, it } from 'vitest';
import { ProbeQueue, type ProbeResult } from './probe';

const ok = (checkedAt: number): ProbeResult => ({ online: true, pingMs: 10, flavour: null, version: null, checkedAt });

describe('row probe queue', () => {
  it('runs at most four probes at once and each party once a minute', async () => {
    let now = 1_000_000;
    let running = 0;
    let peak = 0;
    const calls: number[] = [];
    const waiting: (() => void)[] = [];
    const q = new ProbeQueue(async (id) => {
      calls.push(id);
      running += 1;
      peak = Math.max(peak, running);
      await new Promise<void>((r) => waiting.push(r));
      running -= 1;
      return ok(now);
    }, () => now);
    for (let id = 1; id <= 10; id += 1) q.request(id);
    q.request(3); // already queued
    const drain = async () => {
      while (waiting.length) {
        waiting.splice(0).forEach((r) => r());
        await new Promise((r) => setTimeout(r, 0));
      }
    };
    await drain();
    expect(peak).toBe(4);
    expect(calls.sort((a, b) => a - b)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(q.get(7)?.online).toBe(true);
    q.request(7); // probed less than a minute ago
    await drain();
    expect(calls).toHaveLength(10);
    now += 61_000;
    q.request(7);
    await drain();
    expect(calls).toHaveLength(11);
  });

  it('records a failed probe as offline', async () => {
    const q = new ProbeQueue(async () => { throw new Error('boom'); });
    q.request(1);
    await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => setTimeout(r, 0));
    expect(q.get(1)?.online).toBe(false);
  });
});
