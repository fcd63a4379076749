// Speaking detection on a media stream: the waveform's root mean square on
// every display frame; speech starts at once at the threshold and ends once
// the level stayed below it for longer than the hold time.
import { useEffect, useState } from 'react';

/** Root mean square of 8-bit waveform samples around their midpoint. */
export function waveformRms(samples: ArrayLike<number>): number {
  if (!samples.length) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) {
    const v = (samples[i]! - 128) / 128;
    sum += v * v;
  }
  return Math.sqrt(sum / samples.length);
}

export interface SpeakingState { speaking: boolean; lastLoudAt: number }

/** One step of the detector for a level read at `now` (ms). */
export function nextSpeaking(s: SpeakingState, rms: number, now: number, threshold: number, holdMs: number): SpeakingState {
  if (rms >= threshold) return { speaking: true, lastLoudAt: now };
  if (s.speaking && now - s.lastLoudAt > holdMs) return { speaking: false, lastLoudAt: s.lastLoudAt };
  return s;
}

let sharedContext: AudioContext | null = null;
/** One audio context for every detector of the page. */
export function audioContext(): AudioContext | null {
  if (sharedContext) return sharedContext;
  const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
  if (!Ctor) return null;
  try {
    sharedContext = new Ctor();
  } catch {
    return null;
  }
  return sharedContext;
}

/** True while the stream carries speech; false for no stream or when off. */
export function useSpeaking(stream: MediaStream | null, { threshold = 0.03, holdMs = 250, enabled = true } = {}): boolean {
  const [speaking, setSpeaking] = useState(false);
  useEffect(() => {
    setSpeaking(false);
    if (!stream || !enabled) return;
    const ctx = audioContext();
    if (!ctx) return;
    let frame = 0;
    let source: MediaStreamAudioSourceNode | null = null;
    let analyser: AnalyserNode | null = null;
    let state: SpeakingState = { speaking: false, lastLoudAt: 0 };
    let stopped = false;
    const tick = () => {
      if (stopped || !analyser) return;
      const data = new Uint8Array(analyser.fftSize);
      analyser.getByteTimeDomainData(data);
      const next = nextSpeaking(state, waveformRms(data), performance.now(), threshold, holdMs);
      if (next.speaking !== state.speaking) setSpeaking(next.speaking);
      state = next;
      frame = requestAnimationFrame(tick);
    };
    const attach = () => {
      if (source || !stream.getAudioTracks().length) return;
      if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
      try {
        source = ctx.createMediaStreamSource(stream);
        analyser = ctx.createAnalyser();
        analyser.fftSize = 256;
        analyser.smoothingTimeConstant = 0.6;
        source.connect(analyser);
        frame = requestAnimationFrame(tick);
      } catch {
        source = null;
      }
    };
    // A stream without audio yet waits for its first audio track.
    stream.addEventListener('addtrack', attach);
    attach();
    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      stream.removeEventListener('addtrack', attach);
      try {
        source?.disconnect();
      } catch {
        /* already gone */
      }
      setSpeaking(false);
    };
  }, [stream, threshold, holdMs, enabled]);
  return speaking;
}
