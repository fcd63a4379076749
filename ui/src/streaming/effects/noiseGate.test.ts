// The shipped noise-gate processor, run block by block outside an audio
// context: its file is evaluated with the two worklet globals it uses.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

interface Processor {
  _gain: number;
  _holdCount: number;
  _threshold: number;
  port: { onmessage: ((e: { data: unknown }) => void) | null };
  process(inputs: Float32Array[][], outputs: Float32Array[][]): boolean;
}

function loadProcessor(): { name: string; make: () => Processor } {
  const source = readFileSync(join(__dirname, '../../../public/audio-worklet/noise-gate-processor.js'), 'utf8');
  class AudioWorkletProcessor {
    port = { onmessage: null as ((e: { data: unknown }) => void) | null };
  }
  let registered: { name: string; ctor: new () => Processor } | null = null;
  const registerProcessor = (name: string, ctor: new () => Processor) => {
    registered = { name, ctor };
  };
  new Function('AudioWorkletProcessor', 'registerProcessor', source)(AudioWorkletProcessor, registerProcessor);
  const r = registered as unknown as { name: string; ctor: new () => Processor };
  return { name: r.name, make: () => new r.ctor() };
}

const block = (value: number) => new Float32Array(128).fill(value);
const run = (p: Processor, input: Float32Array[], channels = input.length) => {
  const out = Array.from({ length: channels }, () => new Float32Array(128));
  expect(p.process([input], [out])).toBe(true);
  return out;
};

describe('noise gate processor', () => {
  it('registers under its name with the documented start state', () => {
    const { name, make } = loadProcessor();
    expect(name).toBe('noise-gate-processor');
    expect(make()).toMatchObject({ _gain: 0, _holdCount: 0, _holdBlocks: 75, _threshold: 0.005 });
  });

  it.each([
    ['no input at all', [] as Float32Array[][]],
    ['an input without channels', [[]] as Float32Array[][]],
  ])('%s: stays alive and writes nothing', (_n, inputs) => {
    const p = loadProcessor().make();
    const out = [new Float32Array(128).fill(7)];
    expect(p.process(inputs, [out])).toBe(true);
    expect(out[0][0]).toBe(7);
  });

  it('one loud block holds the gate 75 quiet blocks, then releases by 5 % of the gap per block', () => {
    const p = loadProcessor().make();
    run(p, [block(0.5)]);
    expect(p._gain).toBeCloseTo(0.5);
    const gains: number[] = [];
    for (let i = 0; i < 75; i++) {
      run(p, [block(0)]);
      gains.push(p._gain);
    }
    // Held open for 74 blocks (the counter runs from 75 down to 1), attacking towards 1.
    expect(gains[73]).toBeGreaterThan(0.999);
    expect(p._holdCount).toBe(0);
    const before = p._gain;
    run(p, [block(0)]);
    expect(p._gain).toBeCloseTo(before * 0.95, 6);
    const next = p._gain;
    run(p, [block(0)]);
    expect(p._gain).toBeCloseTo(next * 0.95, 6);
  });

  it('gates every output channel by the first input channel only', () => {
    const p = loadProcessor().make();
    for (let i = 0; i < 10; i++) run(p, [block(0.2), block(0.001)]);
    const [left, right] = run(p, [block(0.2), block(0.001)]);
    expect(left[0]).toBeCloseTo(0.2 * p._gain, 6);
    expect(right[0]).toBeCloseTo(0.001 * p._gain, 6);
    expect(p._gain).toBeGreaterThan(0.99);
    // A quiet first channel closes the gate for a loud second one.
    const q = loadProcessor().make();
    const [, loud] = run(q, [block(0), block(0.9)]);
    expect(loud[0]).toBe(0);
  });

  it('copies the first channel into extra output channels', () => {
    const p = loadProcessor().make();
    const [a, b] = run(p, [block(0.3)], 2);
    expect(b[0]).toBe(a[0]);
    expect(a[0]).toBeCloseTo(0.15, 6);
  });

  it.each([
    ['a valid threshold', { type: 'set-threshold', value: 0.1 }, 0.1],
    ['a negative one', { type: 'set-threshold', value: -1 }, 0.005],
    ['not a number', { type: 'set-threshold', value: 'x' }, 0.005],
    ['another message', { type: 'other', value: 0.2 }, 0.005],
  ])('the port takes %s', (_n, data, expected) => {
    const p = loadProcessor().make();
    p.port.onmessage?.({ data });
    expect(p._threshold).toBe(expected);
  });

  it('a level under the threshold keeps the gate shut', () => {
    const p = loadProcessor().make();
    p.port.onmessage?.({ data: { type: 'set-threshold', value: 0.1 } });
    const [out] = run(p, [block(0.05)]);
    expect(p._gain).toBe(0);
    expect(out[0]).toBe(0);
  });
});
