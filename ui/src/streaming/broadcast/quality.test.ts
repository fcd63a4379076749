import { describe, expect, it } from 'vitest';
import {
  acknowledgedProfile, baseScaleDown, buildVideoConstraints, capacityTable, captureProfile, clampCaptureChoice, layerEncoding, offeredCaptureProfiles,
  offeredViewerQualities, physicalScreenHeight, viewerQuality,
} from './quality';

describe('capture profiles', () => {
  it.each([
    ['720p', '720p', 1280, 720, 30],
    ['2160p', '2160p (4K)', 3840, 2160, 60],
    ['nope', '1080p', 1920, 1080, 60],
    [null, '1080p', 1920, 1080, 60],
  ])('%s gives %s', (id, label, w, h, fps) => expect(captureProfile(id)).toMatchObject({ label, width: w, height: h, fps }));

  it.each([
    ['a 1080-pixel screen offers up to 1080p (1080 ≤ 1160)', physicalScreenHeight(1080, 1), '1080p'],
    ['a 720-pixel screen at ratio 2 counts 1440 pixels', physicalScreenHeight(720, 2), '1440p'],
    ['1359 pixels stop below 1440p (1440 > 1439)', 1359, '1080p'],
    ['a 2160-pixel screen offers everything', 2160, '2160p'],
  ])('%s', (_case, height, largest) => {
    const offered = offeredCaptureProfiles(height);
    expect(offered.at(-1)!.id).toBe(largest);
    expect(offered[0]!.id).toBe('144p');
  });

  it('offers 144p alone when nothing fits', () => {
    expect(offeredCaptureProfiles(40).map((p) => p.id)).toEqual(['144p']);
  });

  it('replaces a stored choice that is not offered by the largest offered', () => {
    const offered = offeredCaptureProfiles(1080);
    expect(clampCaptureChoice('2160p', offered)).toBe('1080p');
    expect(clampCaptureChoice('480p', offered)).toBe('480p');
  });
});

describe('viewer ladder', () => {
  it.each([
    ['720p30', 'mid', 2500, 1.5],
    ['audio', 'audio', 96, 1],
    ['unknown', 'high', 6000, 1],
  ])('%s is layer %s at %s kbit/s', (id, layer, kbps, scale) => expect(viewerQuality(id)).toMatchObject({ layer, maxKbps: kbps, scaleDown: scale }));

  it.each([
    ['a 720p broadcast', 720, ['auto', '720p60', '720p30', '480p30', '240p30', '144p30', 'audio']],
    ['a 144p broadcast keeps auto and audio', 144, ['auto', '144p30', 'audio']],
    ['an unknown cap offers everything', 0, ['auto', '2160p60', '1440p60', '1080p60', '720p60', '720p30', '480p30', '240p30', '144p30', 'audio']],
  ])('%s', (_case, h, ids) => expect(offeredViewerQualities(h).map((q) => q.id)).toEqual(ids));
});

describe('sender encodings', () => {
  it.each([
    ['2160p caps the high layer at 25 Mbit/s', 'high', 1, 2160, { active: true, maxBitrate: 25_000_000, scaleResolutionDownBy: 1 }],
    ['1440p at 12 Mbit/s', 'high', 1, 1440, { active: true, maxBitrate: 12_000_000, scaleResolutionDownBy: 1 }],
    ['1080p at 6 Mbit/s', 'high', 1, 1080, { active: true, maxBitrate: 6_000_000, scaleResolutionDownBy: 1 }],
    ['mid is never overridden', 'mid', 1, 2160, { active: true, maxBitrate: 2_500_000, scaleResolutionDownBy: 1.5 }],
    ['low scales by the base too', 'low', 2, 720, { active: true, maxBitrate: 1_000_000, scaleResolutionDownBy: 6 }],
  ] as const)('%s', (_case, layer, base, h, enc) => expect(layerEncoding(layer, base, h)).toEqual(enc));

  it('gives no encoding for audio only', () => expect(layerEncoding('audio', 1, 1080)).toBeNull());

  it.each([
    [1440, 1080, 1440 / 1080],
    [720, 1080, 1],
    [null, 1080, 1],
    [1080, 0, 1],
  ])('track %s over profile %s scales by %s', (track, profile, base) => expect(baseScaleDown(track, profile)).toBeCloseTo(base, 6));

  it.each([
    ['high carries the capture profile', 'high', { w: 2560, h: 1440, fps: 60, bitrate_kbps: 6000 }],
    ['mid is 720p30', 'mid', { w: 1280, h: 720, fps: 30, bitrate_kbps: 2500 }],
    ['low is 480p30', 'low', { w: 854, h: 480, fps: 30, bitrate_kbps: 1000 }],
    ['audio is 96 kbit/s and no picture', 'audio', { w: 0, h: 0, fps: 0, bitrate_kbps: 96 }],
  ] as const)('acknowledged %s', (_case, layer, res) => expect(acknowledgedProfile(layer, captureProfile('1440p'))).toEqual(res));
});

describe('capacity', () => {
  it.each([
    [13000, [26, 5, 2]],
    [0, [0, 0, 0]],
    [null, [0, 0, 0]],
  ])('an uplink of %s kbit/s', (uplink, counts) => {
    const rows = capacityTable(uplink);
    expect(rows.map((r) => r.maxViewers)).toEqual(counts);
    expect(rows.map((r) => r.label)).toEqual(['480p et moins', '720p', '1080p+']);
  });
});

describe('camera constraints', () => {
  it('gives ideals and an exact device', () => {
    expect(buildVideoConstraints('cam-1', '1080p', 60)).toEqual({ width: { ideal: 1920 }, height: { ideal: 1080 }, frameRate: { ideal: 60 }, deviceId: { exact: 'cam-1' } });
    expect(buildVideoConstraints(null, '480p', 30)).toEqual({ width: { ideal: 854 }, height: { ideal: 480 }, frameRate: { ideal: 30 } });
  });
});
