// What a streamer captures (capture profiles), what a viewer may ask for (the
// viewer ladder), the sender encodings of each layer and the capacity table
// the studio shows next to the upload rate. The viewer side reads the ladder
// from here too.

export interface CaptureProfile {
  id: string;
  label: string;
  width: number;
  height: number;
  fps: number;
}

export const CAPTURE_PROFILES: readonly CaptureProfile[] = [
  { id: '144p', label: '144p', width: 256, height: 144, fps: 30 },
  { id: '240p', label: '240p', width: 426, height: 240, fps: 30 },
  { id: '360p', label: '360p', width: 640, height: 360, fps: 30 },
  { id: '480p', label: '480p', width: 854, height: 480, fps: 30 },
  { id: '720p', label: '720p', width: 1280, height: 720, fps: 30 },
  { id: '1080p', label: '1080p', width: 1920, height: 1080, fps: 60 },
  { id: '1440p', label: '1440p (2K)', width: 2560, height: 1440, fps: 60 },
  { id: '2160p', label: '2160p (4K)', width: 3840, height: 2160, fps: 60 },
];

export const DEFAULT_CAPTURE = '1080p';

/** The profile of an id; an unknown id gives "1080p". */
export function captureProfile(id: string | null | undefined): CaptureProfile {
  return CAPTURE_PROFILES.find((p) => p.id === id) ?? CAPTURE_PROFILES.find((p) => p.id === DEFAULT_CAPTURE) ?? CAPTURE_PROFILES[0]!;
}

/** The screen's height in physical pixels. */
export function physicalScreenHeight(screenHeight: number, pixelRatio: number): number {
  return Math.round(screenHeight * (Number.isFinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1));
}

/** The profiles worth offering on a screen this tall: none taller than the
 *  screen (with 80 pixels of slack); the smallest one when none fits. */
export function offeredCaptureProfiles(screenHeightPx: number): CaptureProfile[] {
  const fit = CAPTURE_PROFILES.filter((p) => p.height <= screenHeightPx + 80);
  return fit.length ? fit : [CAPTURE_PROFILES[0]!];
}

/** A stored choice that is not offered becomes the largest offered one. */
export function clampCaptureChoice(id: string, offered: readonly CaptureProfile[]): string {
  return offered.some((p) => p.id === id) ? id : offered[offered.length - 1]!.id;
}

export type Layer = 'high' | 'mid' | 'low' | 'audio';

export interface ViewerQuality {
  id: string;
  label: string;
  layer: Layer;
  width: number;
  height: number;
  fps: number;
  maxKbps: number;
  scaleDown: number;
  audioOnly: boolean;
}

const q = (id: string, label: string, layer: Layer, width: number, height: number, fps: number, maxKbps: number, scaleDown: number, audioOnly = false): ViewerQuality => ({
  id, label, layer, width, height, fps, maxKbps, scaleDown, audioOnly,
});

export const VIEWER_QUALITIES: readonly ViewerQuality[] = [
  q('auto', 'Auto', 'high', 1920, 1080, 60, 6000, 1),
  q('2160p60', '4K (2160p)', 'high', 3840, 2160, 60, 25000, 1),
  q('1440p60', '2K (1440p)', 'high', 2560, 1440, 60, 12000, 1),
  q('1080p60', '1080p60', 'high', 1920, 1080, 60, 6000, 1),
  q('720p60', '720p60', 'mid', 1280, 720, 60, 3500, 1.5),
  q('720p30', '720p30', 'mid', 1280, 720, 30, 2500, 1.5),
  q('480p30', '480p30', 'low', 854, 480, 30, 1000, 2.25),
  q('240p30', '240p', 'low', 426, 240, 30, 400, 4.5),
  q('144p30', '144p', 'low', 256, 144, 30, 200, 7.5),
  q('audio', 'Audio seulement', 'audio', 0, 0, 0, 96, 1, true),
];

/** A ladder entry by id; an unknown id gives the first ("auto"). */
export function viewerQuality(id: string | null | undefined): ViewerQuality {
  return VIEWER_QUALITIES.find((v) => v.id === id) ?? VIEWER_QUALITIES[0]!;
}

/** What a viewer may pick for a broadcast captured at `captureHeight`: all
 *  of the ladder when the height is unknown (0 or less). */
export function offeredViewerQualities(captureHeight: number): ViewerQuality[] {
  if (!(captureHeight > 0)) return [...VIEWER_QUALITIES];
  return VIEWER_QUALITIES.filter((v) => v.audioOnly || v.id === 'auto' || v.height <= captureHeight);
}

export interface LayerEncoding {
  maxBitrate: number;
  scaleResolutionDownBy: number;
}

export const LAYER_ENCODINGS: Record<Exclude<Layer, 'audio'>, LayerEncoding> = {
  high: { maxBitrate: 6_000_000, scaleResolutionDownBy: 1 },
  mid: { maxBitrate: 2_500_000, scaleResolutionDownBy: 1.5 },
  low: { maxBitrate: 1_000_000, scaleResolutionDownBy: 3 },
};

/** The video track may be taller than the profile (a 1440p canvas sent as
 *  1080p): every layer is scaled down by that much more. */
export function baseScaleDown(trackHeight: number | null | undefined, profileHeight: number | null | undefined): number {
  if (!trackHeight || !profileHeight || trackHeight <= 0 || profileHeight <= 0) return 1;
  return Math.max(1, trackHeight / profileHeight);
}

/** The high layer's bit rate for captures taller than 1080p. */
export function highBitrateOverride(captureHeight: number): number | null {
  if (captureHeight >= 2160) return 25_000_000;
  if (captureHeight >= 1440) return 12_000_000;
  return null;
}

/** The one active encoding a video sender gets for `layer`; none for audio
 *  (every encoding is then turned off). */
export function layerEncoding(layer: Layer, base: number, captureHeight: number): RTCRtpEncodingParameters | null {
  if (layer === 'audio') return null;
  const e = LAYER_ENCODINGS[layer];
  const override = layer === 'high' ? highBitrateOverride(captureHeight) : null;
  return { active: true, maxBitrate: override ?? e.maxBitrate, scaleResolutionDownBy: e.scaleResolutionDownBy * base };
}

/** The profile a viewer is told it gets for a layer. */
export function acknowledgedProfile(layer: Layer, capture: CaptureProfile): { w: number; h: number; fps: number; bitrate_kbps: number } {
  if (layer === 'high') {
    const high = viewerQuality('1080p60');
    return { w: capture.width, h: capture.height, fps: capture.fps, bitrate_kbps: high.maxKbps };
  }
  const entry = viewerQuality(layer === 'mid' ? '720p30' : layer === 'low' ? '480p30' : 'audio');
  return { w: entry.width, h: entry.height, fps: entry.fps, bitrate_kbps: entry.maxKbps };
}

export const CAPACITY: Record<Exclude<Layer, 'audio'>, { kbps: number; label: string }> = {
  low: { kbps: 500, label: '480p et moins' },
  mid: { kbps: 2500, label: '720p' },
  high: { kbps: 6000, label: '1080p+' },
};

export interface CapacityRow {
  layer: Exclude<Layer, 'audio'>;
  label: string;
  kbps: number;
  maxViewers: number;
}

/** How many viewers the uplink carries per layer. */
export function capacityTable(uplinkKbps: number | null | undefined): CapacityRow[] {
  return (['low', 'mid', 'high'] as const).map((layer) => ({
    layer,
    label: CAPACITY[layer].label,
    kbps: CAPACITY[layer].kbps,
    maxViewers: uplinkKbps && uplinkKbps > 0 ? Math.floor(uplinkKbps / CAPACITY[layer].kbps) : 0,
  }));
}

export const CAMERA_RESOLUTIONS: Record<string, { width: number; height: number }> = {
  '480p': { width: 854, height: 480 },
  '720p': { width: 1280, height: 720 },
  '1080p': { width: 1920, height: 1080 },
};

/** Camera constraints of calls and voice video. */
export function buildVideoConstraints(deviceId: string | null | undefined, resolution: string, fps: number): MediaTrackConstraints {
  const r = CAMERA_RESOLUTIONS[resolution] ?? CAMERA_RESOLUTIONS['720p']!;
  return { width: { ideal: r.width }, height: { ideal: r.height }, frameRate: { ideal: fps }, ...(deviceId ? { deviceId: { exact: deviceId } } : {}) };
}

/** Applies the same ideals to a live video track; false for other tracks or
 *  when the browser refuses. */
export async function applyVideoConstraints(track: MediaStreamTrack | null | undefined, resolution: string, fps: number): Promise<boolean> {
  if (!track || track.kind !== 'video') return false;
  const { deviceId: _ignored, ...ideal } = buildVideoConstraints(null, resolution, fps);
  try {
    await track.applyConstraints(ideal);
    return true;
  } catch {
    return false;
  }
}
