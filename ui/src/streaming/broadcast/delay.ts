// The streamer's delay: the outgoing video is recorded in short chunks,
// played back through a media source some seconds behind, and captured
// again from that player. The audio is not delayed. Without a recorder type
// the player accepts, the stream passes unchanged.

const TYPES = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm;codecs=vp8', 'video/webm'];

export const clampDelay = (seconds: number) => Math.min(30, Math.max(0, Number.isFinite(seconds) ? seconds : 0));

function usableType(): string | null {
  if (typeof MediaRecorder === 'undefined' || typeof MediaSource === 'undefined') return null;
  return TYPES.find((t) => MediaRecorder.isTypeSupported(t) && MediaSource.isTypeSupported(t)) ?? null;
}

export interface DelayPipeline {
  output: MediaStream;
  setDelay(seconds: number): void;
  destroy(): void;
}

/** Wraps `input`; resolves once the delayed video track exists (or at once
 *  with the input itself when the browser cannot do it). */
export async function createDelayPipeline(input: MediaStream, seconds: number): Promise<DelayPipeline> {
  let delay = clampDelay(seconds);
  const type = usableType();
  if (!type || delay <= 0) return { output: input, setDelay: (s) => void (delay = clampDelay(s)), destroy: () => undefined };
  const source = new MediaSource();
  const address = URL.createObjectURL(source);
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.src = address;
  await new Promise<void>((resolve) => source.addEventListener('sourceopen', () => resolve(), { once: true }));
  const buffer = source.addSourceBuffer(type);
  buffer.mode = 'sequence';
  const pending: ArrayBuffer[] = [];
  const pump = () => {
    if (buffer.updating || !pending.length || source.readyState !== 'open') return;
    try {
      buffer.appendBuffer(pending.shift()!);
    } catch {
      /* a full buffer drops the chunk */
    }
  };
  buffer.addEventListener('updateend', pump);
  const recorder = new MediaRecorder(new MediaStream(input.getVideoTracks()), { mimeType: type, videoBitsPerSecond: 3_000_000 });
  recorder.ondataavailable = (e) => {
    if (e.data.size) void e.data.arrayBuffer().then((b) => (pending.push(b), pump()));
  };
  recorder.start(200);
  void video.play().catch(() => undefined);
  const seek = setInterval(() => {
    if (!buffer.buffered.length) return;
    const target = buffer.buffered.end(buffer.buffered.length - 1) - delay;
    if (target > 0 && Math.abs(video.currentTime - target) > 0.5) video.currentTime = target;
  }, 500);
  await new Promise<void>((resolve) => video.addEventListener('loadedmetadata', () => resolve(), { once: true }));
  const captured = (video as HTMLVideoElement & { captureStream(): MediaStream }).captureStream();
  const output = new MediaStream([...captured.getVideoTracks(), ...input.getAudioTracks()]);
  return {
    output,
    setDelay: (s) => void (delay = clampDelay(s)),
    destroy: () => {
      clearInterval(seek);
      if (recorder.state !== 'inactive') recorder.stop();
      try {
        if (source.readyState === 'open') {
          buffer.abort();
          source.endOfStream();
        }
      } catch {
        /* already ended */
      }
      URL.revokeObjectURL(address);
      video.removeAttribute('src');
    },
  };
}
