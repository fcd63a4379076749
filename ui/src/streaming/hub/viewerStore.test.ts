import { beforeEach, describe, expect, it } from 'vitest';
import { MAX_VIEWER_STREAMS, useStreamViewerStore } from './viewerStore';

const store = () => useStreamViewerStore.getState();
beforeEach(() => {
  localStorage.clear();
  store().actions.clear();
  store().actions.setLayout('grid');
});

describe('multi-channel viewer store', () => {
  it('adds normalised channels, the first one focused, muted at half volume', () => {
    expect(store().actions.add('#Shroud.TV')).toBeNull();
    expect(store().streams[0]).toMatchObject({ platform: 'qu3nzo', channel: 'shroudtv', volume: 0.5, muted: true });
    expect(store().streams[0].id).toMatch(/^vs-[0-9a-z]+-[0-9a-z]{4}$/);
    expect(store().focusedStreamId).toBe(store().streams[0].id);
    store().actions.add('zoe');
    expect(store().focusedStreamId).toBe(store().streams[0].id);
  });

  it.each([
    ['an empty name', ['a'], '  #. ', 'empty'],
    ['a duplicate, typed differently', ['shroud'], '#SHROUD', 'duplicate'],
    ['a fifth stream', ['a', 'b', 'c', 'd'], 'e', 'full'],
  ])('refuses %s', (_n, before, next, refusal) => {
    for (const c of before) store().actions.add(c);
    expect(store().actions.add(next)).toBe(refusal);
    expect(store().streams).toHaveLength(before.length);
  });

  it('removing the focused stream focuses the first remaining one', () => {
    for (const c of ['a', 'b', 'c']) store().actions.add(c);
    const [a, b, c] = store().streams;
    store().actions.focus(b.id);
    store().actions.remove(b.id);
    expect(store().focusedStreamId).toBe(a.id);
    store().actions.remove(c.id);
    expect(store().focusedStreamId).toBe(a.id);
    store().actions.remove(a.id);
    expect(store().focusedStreamId).toBeNull();
  });

  it('a volume of 0 mutes; volumes stay within 0..1', () => {
    store().actions.add('a');
    const id = store().streams[0].id;
    store().actions.toggleMute(id);
    expect(store().streams[0].muted).toBe(false);
    store().actions.setVolume(id, 3);
    expect(store().streams[0]).toMatchObject({ volume: 1, muted: false });
    store().actions.setVolume(id, 0);
    expect(store().streams[0]).toMatchObject({ volume: 0, muted: true });
  });

  it('keeps streams, layout and focus under its key', () => {
    store().actions.add('a');
    store().actions.setLayout('pip');
    const saved = JSON.parse(localStorage.getItem('qu3nzo.stream-viewer.v1') ?? '{}');
    expect(saved.version).toBe(1);
    expect(Object.keys(saved.state).sort()).toEqual(['focusedStreamId', 'layout', 'streams']);
    expect(saved.state.layout).toBe('pip');
    expect(MAX_VIEWER_STREAMS).toBe(4);
  });
});
