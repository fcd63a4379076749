import { beforeEach, describe, expect, it } from 'vitest';
import { PIP_CORNER_KEY, QUALITY_KEY_PREFIX, qualityRequest, storedPipCorner, useStreamShellStore } from './store';
import { cornerPosition, qualityLabel, snapCorner, appliedText } from './stats';

const act = () => useStreamShellStore.getState().actions;

describe('viewer shell store', () => {
  beforeEach(() => {
    localStorage.clear();
    act().close();
  });

  it('opens with the stored quality of that stream and a fresh state', () => {
    act().open('s1');
    act().setSelectedQuality('480p30');
    act().setActiveTab('chat');
    act().setAppliedQuality('low', { w: 854, h: 480, fps: 30, bitrate_kbps: 1000 }, 1080);
    expect(localStorage.getItem(`${QUALITY_KEY_PREFIX}s1`)).toBe('480p30');
    act().open('s2', { streamerName: 'Ann' });
    let s = useStreamShellStore.getState();
    expect(s).toMatchObject({ customStreamId: 's2', selectedQuality: 'auto', activeTab: 'live', appliedLayer: null, broadcastMaxHeight: 0, status: 'connecting' });
    expect(s.meta.streamerName).toBe('Ann');
    act().openSelfView('s1');
    s = useStreamShellStore.getState();
    expect(s).toMatchObject({ selfView: true, selectedQuality: '480p30', status: 'live' });
    expect(s.meta.streamerName).toBe('—');
  });

  it('keeps the largest capture height acknowledged', () => {
    act().open('s1');
    act().setAppliedQuality('high', null, 1080);
    act().setAppliedQuality('low', null, 720);
    expect(useStreamShellStore.getState().broadcastMaxHeight).toBe(1080);
  });

  it('stores the mini-player corner, "br" by default', () => {
    expect(storedPipCorner()).toBe('br');
    act().setPipCorner('tl');
    expect(localStorage.getItem(PIP_CORNER_KEY)).toBe('tl');
    localStorage.setItem(PIP_CORNER_KEY, 'middle');
    expect(storedPipCorner()).toBe('br');
  });
});

describe('quality choices', () => {
  it.each([
    ['auto', null],
    ['480p30', 'low'],
    ['720p60', 'mid'],
    ['1080p60', 'high'],
    ['audio', 'audio'],
  ])('%s asks for %s', (id, layer) => {
    expect(qualityRequest(id)).toBe(layer);
  });

  it('shows the acknowledged profile', () => {
    expect(appliedText({ w: 854, h: 480, fps: 30, bitrate_kbps: 1000 })).toBe('854×480@30 · 1M');
    expect(appliedText({ w: 1920, h: 1080, fps: 60, bitrate_kbps: 6250 })).toBe('1920×1080@60 · 6.3M');
  });

  it.each([
    [{ bitrateKbps: 0, fps: 0, rttMs: 0 }, 'connecting'],
    [{ bitrateKbps: 900, fps: 30, rttMs: 250 }, 'poor'],
    [{ bitrateKbps: 900, fps: 10, rttMs: 20 }, 'poor'],
    [{ bitrateKbps: 900, fps: 30, rttMs: 100 }, 'fair'],
    [{ bitrateKbps: 900, fps: 20, rttMs: 20 }, 'fair'],
    [{ bitrateKbps: 900, fps: 30, rttMs: 20 }, 'excellent'],
  ])('stats %o read %s', (s, label) => {
    expect(qualityLabel(s)).toBe(label);
  });
});

describe('mini-player', () => {
  it.each([
    [900, 500, 'br'],
    [100, 500, 'bl'],
    [900, 100, 'tr'],
    [100, 100, 'tl'],
  ])('a drop at (%i, %i) of 1280×800 snaps to %s', (x, y, corner) => {
    expect(snapCorner(x, y, 1280, 800)).toBe(corner);
  });

  it('sits 16 pixels from its corner', () => {
    expect(cornerPosition('br', 1280, 800)).toEqual({ left: 1280 - 320 - 16, top: 800 - 180 - 16 });
    expect(cornerPosition('tl', 1280, 800)).toEqual({ left: 16, top: 16 });
    expect(cornerPosition('tr', 1280, 800, 32)).toEqual({ left: 1280 - 320 - 16, top: 48 });
  });
});
