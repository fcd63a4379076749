// The rewind buffer of a watched live: the incoming stream is recorded in
// half-second chunks into a media-source buffer that keeps the last five
// minutes, played by a second video when the viewer goes back in time.
export const REWIND_TYPES = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];
export const REWIND_KEEP_SEC = 300;
export const REWIND_BITS_PER_SECOND = 3_000_000;
export const REWIND_CHUNK_MS = 500;
/** Behind by more than this, the "DIRECT" button shows. */
export const LIVE_LAG_SEC = 2;

/** The first type both the recorder and media-source playback take. */
export function rewindType(recorderTakes: (t: string) => boolean, sourceTakes: (t: string) => boolean): string | null {
  return REWIND_TYPES.find((t) => recorderTakes(t) && sourceTakes(t)) ?? null;
}

/** The range to remove so that the last five minutes stay, or null when
 *  less than a second would go. */
export function trimRange(start: number, end: number): [number, number] | null {
  const cut = end - REWIND_KEEP_SEC;
  return cut - start > 1 ? [start, cut] : null;
}

/** Where going back `seconds` lands: from the end when the rewind player
 *  has not started, else from where it is; never before the buffer. */
export function rewindTarget(seconds: number, current: number, start: number, end: number, started: boolean): number {
  return Math.max(start, (started ? current : end) - seconds);
}

export class RewindBuffer {
  private source: MediaSource | null = null;
  private buffer: SourceBuffer | null = null;
  private recorder: MediaRecorder | null = null;
  private readonly pending: Blob[] = [];
  private url: string | null = null;
  started = false;

  constructor(
    private readonly stream: MediaStream,
    private readonly player: HTMLVideoElement,
  ) {}

  /** Starts recording; false when this browser cannot. */
  start(): boolean {
    if (typeof MediaRecorder === 'undefined' || typeof MediaSource === 'undefined') return false;
    const type = rewindType(
      (t) => MediaRecorder.isTypeSupported(t),
      (t) => MediaSource.isTypeSupported(t),
    );
    if (!type) return false;
    const source = new MediaSource();
    this.source = source;
    this.url = URL.createObjectURL(source);
    this.player.src = this.url;
    source.addEventListener('sourceopen', () => {
      try {
        const buffer = source.addSourceBuffer(type);
        buffer.mode = 'sequence';
        buffer.addEventListener('updateend', () => this.pump());
        this.buffer = buffer;
        const recorder = new MediaRecorder(this.stream, { mimeType: type, videoBitsPerSecond: REWIND_BITS_PER_SECOND });
        recorder.ondataavailable = (e) => {
          if (!e.data.size) return;
          this.pending.push(e.data);
          this.pump();
        };
        recorder.start(REWIND_CHUNK_MS);
        this.recorder = recorder;
      } catch {
        this.destroy();
      }
    });
    return true;
  }

  private async pump() {
    const buffer = this.buffer;
    if (!buffer || buffer.updating) return;
    const range = buffer.buffered.length ? trimRange(buffer.buffered.start(0), buffer.buffered.end(buffer.buffered.length - 1)) : null;
    try {
      if (range && !this.player.seeking) {
        buffer.remove(range[0], range[1]);
        return;
      }
      const next = this.pending.shift();
      if (next) buffer.appendBuffer(await next.arrayBuffer());
    } catch {
      /* a closing buffer */
    }
  }

  private bounds(): { start: number; end: number } | null {
    const b = this.buffer?.buffered;
    return b && b.length ? { start: b.start(0), end: b.end(b.length - 1) } : null;
  }

  /** Goes back `seconds` in the rewind player; false with nothing buffered. */
  seekBack(seconds: number): boolean {
    const range = this.bounds();
    if (!range) return false;
    this.player.currentTime = rewindTarget(seconds, this.player.currentTime, range.start, range.end, this.started);
    this.started = true;
    void this.player.play().catch(() => undefined);
    return true;
  }

  /** Seconds behind the newest buffered picture. */
  lag(): number {
    const range = this.bounds();
    return this.started && range ? Math.max(0, range.end - this.player.currentTime) : 0;
  }

  /** Back to the live picture. */
  toLive() {
    this.started = false;
    this.player.pause();
  }

  destroy() {
    try {
      if (this.recorder && this.recorder.state !== 'inactive') this.recorder.stop();
    } catch {
      /* already stopped */
    }
    this.recorder = null;
    try {
      if (this.source?.readyState === 'open') this.source.endOfStream();
    } catch {
      /* already ended */
    }
    this.buffer = null;
    this.source = null;
    this.pending.length = 0;
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = null;
  }
}
