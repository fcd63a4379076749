import { describe, expect, it } from 'vitest';
import { frameFrom, isFrameFor, paintFrame, type CameraFrame } from './frames';

const frame = (over: Partial<CameraFrame>): CameraFrame => ({ serverId: 's', identifier: 'CAM', width: 4, height: 2, sampleOffset: 0, rays: [], ...over });
const pixel = (pixels: Uint8ClampedArray, i: number) => Array.from(pixels.slice(i * 4, i * 4 + 4));

describe('camera frame painting', () => {
  it('writes RGB triples at consecutive pixels from the offset, opaque', () => {
    const buf = paintFrame(null, frame({ sampleOffset: 2, rays: [10, 20, 30, 40, 50, 60] }));
    expect(pixel(buf.pixels, 1)).toEqual([0, 0, 0, 0]);
    expect(pixel(buf.pixels, 2)).toEqual([10, 20, 30, 255]);
    expect(pixel(buf.pixels, 3)).toEqual([40, 50, 60, 255]);
  });

  it('builds the picture up across frames in the same buffer', () => {
    const first = paintFrame(null, frame({ rays: [1, 1, 1] }));
    const second = paintFrame(first, frame({ sampleOffset: 7, rays: [2, 2, 2] }));
    expect(second).toBe(first);
    expect(pixel(second.pixels, 0)).toEqual([1, 1, 1, 255]);
    expect(pixel(second.pixels, 7)).toEqual([2, 2, 2, 255]);
  });

  it.each([
    ['offset plus samples past the end', 6, [1, 1, 1, 2, 2, 2, 3, 3, 3], [6, 7]],
    ['offset past the buffer', 8, [9, 9, 9], []],
    ['offset far past the buffer', 1e9, [9, 9, 9], []],
    ['a trailing partial triple', 0, [5, 5, 5, 6, 6], [0]],
  ])('%s writes only the pixels that fit', (_name, offset, rays, written) => {
    const buf = paintFrame(null, frame({ sampleOffset: offset as number, rays: rays as number[] }));
    expect(buf.pixels.length).toBe(4 * 2 * 4);
    const painted = [...Array(8).keys()].filter((i) => buf.pixels[i * 4 + 3] === 255);
    expect(painted).toEqual(written);
  });

  it('reallocates a zeroed buffer when the size changes', () => {
    const small = paintFrame(null, frame({ rays: [1, 2, 3] }));
    const big = paintFrame(small, frame({ width: 8, height: 4, sampleOffset: 5, rays: [7, 7, 7] }));
    expect(big).not.toBe(small);
    expect(big.pixels.length).toBe(8 * 4 * 4);
    expect(pixel(big.pixels, 0)).toEqual([0, 0, 0, 0]);
    expect(pixel(big.pixels, 5)).toEqual([7, 7, 7, 255]);
  });

  it('takes the size from the frame, else the subscription, else 256', () => {
    expect(paintFrame(null, frame({ width: 0, height: 0 }), { width: 160, height: 90 })).toMatchObject({ width: 160, height: 90 });
    expect(paintFrame(null, frame({ width: 0, height: 0 }))).toMatchObject({ width: 256, height: 256 });
    expect(paintFrame(null, frame({ width: 0, height: 0 }), { width: 9000, height: 90 })).toMatchObject({ width: 256, height: 90 });
  });
});

describe('camera frame events', () => {
  const payload = { server_id: 's', identifier: 'CAM', width: 160, height: 90, sample_offset: 3, vertical_fov: 65, ray_data: [1, 2, 3] };

  it('reads the event record', () => {
    expect(frameFrom(payload)).toEqual({ serverId: 's', identifier: 'CAM', width: 160, height: 90, sampleOffset: 3, rays: [1, 2, 3] });
  });

  it.each([
    ['null', null],
    ['no rays', { ...payload, ray_data: 'x' }],
    ['no server', { ...payload, server_id: 1 }],
  ])('refuses %s', (_name, p) => expect(frameFrom(p)).toBeNull());

  it('drops sizes the page would not allocate and bad offsets', () => {
    expect(frameFrom({ ...payload, width: 5000, height: -1, sample_offset: -4 })).toMatchObject({ width: 0, height: 0, sampleOffset: 0 });
  });

  it("ignores another server's or camera's frames", () => {
    const f = frameFrom(payload)!;
    expect(isFrameFor(f, 's', 'CAM')).toBe(true);
    expect(isFrameFor(f, 's', 'CAM2')).toBe(false);
    expect(isFrameFor(f, 'other', 'CAM')).toBe(false);
  });
});
