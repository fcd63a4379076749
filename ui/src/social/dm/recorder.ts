// Microphone recordings of the conversation panes: the short voice clip with
// its waveform, and the voice memo with its live level meter.
import { CLIP_MAX_MS, CLIP_MIN_MS, PeakSampler, framePeak, pickRecordingFormat } from './logic';

export interface Recording { blob: Blob; mime: string; durationMs: number; peaks: number[] }

export class RecorderError extends Error {}

function supported(mime: string) {
  try {
    return typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(mime);
  } catch {
    return false;
  }
}

async function openMicrophone(): Promise<MediaStream> {
  if (!navigator.mediaDevices?.getUserMedia) throw new RecorderError('Micro indisponible (API non supportée)');
  try {
    return await navigator.mediaDevices.getUserMedia({ audio: true });
  } catch (e) {
    throw new RecorderError(e instanceof Error && e.message ? e.message : 'Permission micro refusée');
  }
}

export interface RecorderHandle {
  /** Stops; resolves the recording, or null when too short or empty. */
  stop(): Promise<Recording | null>;
  cancel(): void;
}

/** Records from the microphone in 100 ms slices, sampling the waveform (or
 *  the level, for the meter) on every display frame, until `stop` or the
 *  time limit. */
export async function startRecording(options: { maxMs?: number; onTick?: (elapsedMs: number, level: number) => void; onLimit?: () => void } = {}): Promise<RecorderHandle> {
  const maxMs = options.maxMs ?? CLIP_MAX_MS;
  const stream = await openMicrophone();
  if (typeof MediaRecorder === 'undefined') {
    stream.getTracks().forEach((t) => t.stop());
    throw new RecorderError('MediaRecorder indisponible');
  }
  const mime = pickRecordingFormat(supported);
  const recorder = mime ? new MediaRecorder(stream, { mimeType: mime }) : new MediaRecorder(stream);
  const chunks: Blob[] = [];
  recorder.ondataavailable = (e) => e.data.size > 0 && chunks.push(e.data);
  const sampler = new PeakSampler();
  let audio: AudioContext | null = null;
  let frame = 0;
  const started = performance.now();
  try {
    audio = new AudioContext();
    const analyser = audio.createAnalyser();
    analyser.fftSize = 1024;
    audio.createMediaStreamSource(stream).connect(analyser);
    const data = new Uint8Array(analyser.fftSize);
    const tick = () => {
      analyser.getByteTimeDomainData(data);
      const elapsed = performance.now() - started;
      const peak = framePeak(data);
      let sum = 0;
      for (const v of data) sum += ((v - 128) / 128) ** 2;
      sampler.add(elapsed, peak);
      options.onTick?.(elapsed, Math.min(1, Math.sqrt(sum / data.length) * 3));
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
  } catch {
    /* no waveform: the clip still records */
  }
  const finished = new Promise<void>((resolve) => (recorder.onstop = () => resolve()));
  recorder.start(100);
  const limit = setTimeout(() => options.onLimit?.(), maxMs);
  const release = () => {
    clearTimeout(limit);
    cancelAnimationFrame(frame);
    stream.getTracks().forEach((t) => t.stop());
    void audio?.close().catch(() => undefined);
  };
  return {
    stop: async () => {
      const durationMs = Math.min(maxMs, performance.now() - started);
      if (recorder.state !== 'inactive') recorder.stop();
      await finished;
      release();
      const blob = new Blob(chunks, { type: mime || chunks[0]?.type || 'audio/webm' });
      if (durationMs < CLIP_MIN_MS || blob.size === 0) return null;
      return { blob, mime: mime || blob.type, durationMs, peaks: sampler.peaks() };
    },
    cancel: () => {
      if (recorder.state !== 'inactive') recorder.stop();
      release();
    },
  };
}
