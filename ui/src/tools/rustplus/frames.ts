// Painting Rust+ camera frames: each frame's ray data is a run of RGB
// triples written at consecutive pixels from its sample offset into one
// picture kept across frames, so the picture builds up frame after frame.

export interface CameraFrame {
  serverId: string;
  identifier: string;
  width: number;
  height: number;
  sampleOffset: number;
  rays: ArrayLike<number>;
}

export interface FrameBuffer { width: number; height: number; pixels: Uint8ClampedArray<ArrayBuffer> }

/** The side used when neither the frame nor the subscription gives one. */
export const DEFAULT_CAMERA_SIDE = 256;
/** The largest side the page allocates for (larger sizes are not used). */
export const MAX_CAMERA_SIDE = 4096;

const side = (v: unknown) => (typeof v === 'number' && Number.isInteger(v) && v > 0 && v <= MAX_CAMERA_SIDE ? v : 0);

/** A camera-frame event read defensively; null when it is no frame. */
export function frameFrom(payload: unknown): CameraFrame | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.server_id !== 'string' || typeof p.identifier !== 'string' || !Array.isArray(p.ray_data)) return null;
  const offset = typeof p.sample_offset === 'number' && Number.isInteger(p.sample_offset) && p.sample_offset >= 0 ? p.sample_offset : 0;
  return { serverId: p.server_id, identifier: p.identifier, width: side(p.width), height: side(p.height), sampleOffset: offset, rays: p.ray_data as number[] };
}

export const isFrameFor = (frame: CameraFrame, serverId: string, identifier: string) =>
  frame.serverId === serverId && frame.identifier === identifier;

/** Paints `frame` into `buffer` and answers the buffer to keep: the same one,
 *  or a new zeroed one when the picture's size changed. The size comes from
 *  the frame, else from the subscription, else 256 × 256. Samples past the
 *  end of the picture are skipped. */
export function paintFrame(buffer: FrameBuffer | null, frame: CameraFrame, subscribed?: { width: number; height: number }): FrameBuffer {
  const width = frame.width || side(subscribed?.width) || DEFAULT_CAMERA_SIDE;
  const height = frame.height || side(subscribed?.height) || DEFAULT_CAMERA_SIDE;
  const target = buffer && buffer.width === width && buffer.height === height ? buffer : { width, height, pixels: new Uint8ClampedArray(width * height * 4) };
  const pixels = width * height;
  const samples = Math.floor(frame.rays.length / 3);
  for (let i = 0; i < samples; i++) {
    const px = frame.sampleOffset + i;
    if (px >= pixels) break;
    const at = px * 4;
    target.pixels[at] = frame.rays[i * 3];
    target.pixels[at + 1] = frame.rays[i * 3 + 1];
    target.pixels[at + 2] = frame.rays[i * 3 + 2];
    target.pixels[at + 3] = 255;
  }
  return target;
}
