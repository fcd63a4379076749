// The viewer's figures of the incoming stream, read from the peer
// connection's statistics every 2 s, and the mini-player's corner rules.
import type { PipCorner } from './store';

export interface InboundSample {
  bytes: number;
  at: number;
}

export interface ViewerStats {
  bitrateKbps: number;
  fps: number;
  width: number;
  height: number;
  packetsLost: number;
  jitterMs: number;
  rttMs: number;
}

type Stat = Record<string, unknown>;
const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The figures of one statistics report, against the previous sample of
 *  inbound video bytes; answers them and the new sample. */
export function readStats(report: Iterable<Stat>, previous: InboundSample | null, now: number): { stats: ViewerStats; sample: InboundSample } {
  let bytes = 0;
  let fps = 0;
  let width = 0;
  let height = 0;
  let lost = 0;
  let jitter = 0;
  let rtt = 0;
  for (const s of report) {
    if (s.type === 'inbound-rtp' && s.kind === 'video') {
      bytes += n(s.bytesReceived);
      fps = n(s.framesPerSecond) || fps;
      width = n(s.frameWidth) || width;
      height = n(s.frameHeight) || height;
      lost += n(s.packetsLost);
      jitter = Math.max(jitter, n(s.jitter) * 1000);
    }
    if (s.type === 'candidate-pair' && (s.nominated === true || s.state === 'succeeded') && n(s.currentRoundTripTime) > 0) rtt = n(s.currentRoundTripTime) * 1000;
  }
  const seconds = previous ? (now - previous.at) / 1000 : 0;
  const bitrateKbps = previous && seconds > 0 ? Math.max(0, ((bytes - previous.bytes) * 8) / seconds / 1000) : 0;
  return { stats: { bitrateKbps: Math.round(bitrateKbps), fps: Math.round(fps), width, height, packetsLost: lost, jitterMs: Math.round(jitter), rttMs: Math.round(rtt) }, sample: { bytes, at: now } };
}

export type QualityLabel = 'connecting' | 'poor' | 'fair' | 'excellent';

export function qualityLabel(s: Pick<ViewerStats, 'bitrateKbps' | 'fps' | 'rttMs'>): QualityLabel {
  if (s.bitrateKbps === 0 && s.fps === 0) return 'connecting';
  if (s.rttMs > 200 || s.fps < 15) return 'poor';
  if (s.rttMs > 80 || s.fps < 25) return 'fair';
  return 'excellent';
}

export const rttTone = (ms: number) => (ms < 80 ? 'good' : ms < 200 ? 'warning' : 'danger');

/** "{x} Mbps" from 1000 kbit/s, else "{x} kbps". */
export const bitrateText = (kbps: number) => (kbps >= 1000 ? `${(kbps / 1000).toFixed(1)} Mbps` : `${Math.round(kbps)} kbps`);

/** "Actuel : {w}×{h}@{fps} · {Mbit}M" of an acknowledgement. */
export const appliedText = (r: { w: number; h: number; fps: number; bitrate_kbps: number }) =>
  `${r.w}×${r.h}@${r.fps} · ${Math.round(r.bitrate_kbps / 100) / 10}M`;

export const PIP_WIDTH = 320;
export const PIP_HEIGHT = 180;
export const PIP_MARGIN = 16;

/** The corner of the window quarter that holds the point (x, y). */
export function snapCorner(x: number, y: number, width: number, height: number): PipCorner {
  const right = x >= width / 2;
  const bottom = y >= height / 2;
  return bottom ? (right ? 'br' : 'bl') : right ? 'tr' : 'tl';
}

/** The mini-player's top-left point at a corner of the window, below a
 *  title bar of `topInset` pixels. */
export function cornerPosition(corner: PipCorner, width: number, height: number, topInset = 0): { left: number; top: number } {
  return {
    left: corner.endsWith('r') ? Math.max(0, width - PIP_WIDTH - PIP_MARGIN) : PIP_MARGIN,
    top: corner.startsWith('b') ? Math.max(topInset, height - PIP_HEIGHT - PIP_MARGIN) : topInset + PIP_MARGIN,
  };
}
