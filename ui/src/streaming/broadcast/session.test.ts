import { describe, expect, it } from 'vitest';
import { makeSource } from '../studio/scene';
import { MetaChannel, parseMeta, sceneManifest, streamIdFor, uploadStats } from './session';

describe('stream id', () => {
  it.each([
    ['a plain name', 'Zed', 'zed-'],
    ['spaces and accents become hyphens', ' Élise la Pro ', 'lise-la-pro-'],
    ['a name of only symbols starts with qu3nzo', '★☆!!', 'qu3nzo-'],
  ])('%s', (_case, name, prefix) => {
    const id = streamIdFor(name, 1_700_000_000_000);
    expect(id).toBe(`${prefix}${(1_700_000_000_000).toString(36)}`);
  });
});

describe('scene manifest', () => {
  it.each([
    ['a webcam scene is a camera', ['webcam'], 'cam', '📹'],
    ['a game scene is a screen', ['game'], 'screen', '🎮'],
    ['a text scene is an overlay', ['text'], 'overlay', '🅣'],
    ['mixed kinds are a split', ['screen', 'webcam', 'text'], 'split', '🖥️'],
    ['an empty scene is an overlay', [], 'overlay', '🎬'],
  ] as const)('%s', (_case, kinds, type, icon) => {
    const scene = { id: 'scn-1', name: 'Main', sources: kinds.map((k, i) => makeSource(k, i)) };
    expect(sceneManifest([scene])).toEqual([{ id: 'scn-1', label: 'Main', type, icon }]);
  });
});

describe('upload statistics', () => {
  it.each([
    ['900 kbit/s with an estimate of 1000 is saturated', 900, 1000, true],
    ['800 kbit/s with an estimate of 1000 is not', 800, 1000, false],
    ['with no estimate it never is', 5000, 0, false],
  ])('%s', (_case, kbps, estimate, saturated) => {
    const before = new Map([['a', 1000]]);
    const now = new Map([['a', 1000 + (kbps * 1000 * 2) / 8]]);
    const s = uploadStats(now, before, estimate, 2);
    expect(s).toMatchObject({ uploadKbps: kbps, uplinkEstimateKbps: estimate, saturated, peerCount: 1 });
  });

  it('counts a new peer from its first sample and drops departed ones', () => {
    const s = uploadStats(new Map([['new', 50_000], ['old', 20_000]]), new Map([['old', 10_000], ['gone', 99_999]]), 0, 1);
    expect(s.uploadKbps).toBe(80);
    expect(s.peerCount).toBe(2);
  });
});

class FakeChannel extends EventTarget {
  readyState: RTCDataChannelState = 'connecting';
  sent: string[] = [];
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.readyState = 'closed';
  }
  open() {
    this.readyState = 'open';
    this.dispatchEvent(new Event('open'));
  }
}

describe('meta channel', () => {
  it('queues messages until the channel opens, then sends them in order', () => {
    const ch = new FakeChannel();
    const meta = new MetaChannel(ch as unknown as RTCDataChannel);
    meta.send({ type: 'scene_manifest' });
    meta.send({ type: 'stream_info' });
    expect(ch.sent).toEqual([]);
    ch.open();
    meta.send({ type: 'quality_ack' });
    expect(ch.sent.map((t) => JSON.parse(t).type)).toEqual(['scene_manifest', 'stream_info', 'quality_ack']);
  });

  it.each([
    ['a JSON object with a text type', '{"type":"quality_request","layer":"low"}', { type: 'quality_request', layer: 'low' }],
    ['not JSON', 'hello', null],
    ['no type', '{"layer":"low"}', null],
    ['a number type', '{"type":3}', null],
    ['an array', '[{"type":"x"}]', null],
    ['binary data', new ArrayBuffer(4), null],
  ])('reads %s', (_case, data, expected) => expect(parseMeta(data)).toEqual(expected));
});
