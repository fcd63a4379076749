// Short interface tones (joining and leaving a room, calls, the output test)
// played through one shared audio context at the user's output volume.
import { useSettingsStore } from '../stores/settings';
import { audioContext } from './speaking';

type Tone = [frequency: number, duration: number, wave: OscillatorType, gain: number, offset: number];

export const SOUNDS = {
  joinChannel: [[392, 0.1, 'sine', 0.18, 0], [523, 0.1, 'sine', 0.18, 0.08], [659, 0.16, 'sine', 0.2, 0.16]],
  leaveChannel: [[659, 0.1, 'sine', 0.18, 0], [523, 0.1, 'sine', 0.18, 0.08], [392, 0.18, 'sine', 0.2, 0.16]],
  callRing: [[880, 0.14, 'triangle', 0.2, 0], [660, 0.14, 'triangle', 0.18, 0.18]],
  callAccept: [[523, 0.12, 'sine', 0.2, 0], [784, 0.18, 'sine', 0.2, 0.1]],
  callHangup: [[440, 0.14, 'sine', 0.18, 0], [370, 0.22, 'sine', 0.18, 0.14]],
  outputTest: [[523, 0.1, 'sine', 0.2, 0], [659, 0.1, 'sine', 0.2, 0.1], [784, 0.1, 'sine', 0.2, 0.2], [1046, 0.18, 'sine', 0.22, 0.3]],
} satisfies Record<string, Tone[]>;
export type SoundName = keyof typeof SOUNDS;

/** The output level every sound and remote voice is scaled by. */
export function outputLevel(master = useSettingsStore.getState().masterVolume, output = useSettingsStore.getState().audioOutputVolume): number {
  return Math.min(1, Math.max(0, master * output));
}

/** The tones' levels at the current volume; tones at or below 0.0001 are left out. */
export function toneLevels(name: SoundName, level = outputLevel()): { tone: Tone; level: number }[] {
  return (SOUNDS[name] as Tone[]).map((tone) => ({ tone, level: tone[3] * level })).filter((t) => t.level > 0.0001);
}

export function playSound(name: SoundName) {
  const played = toneLevels(name);
  if (!played.length) return;
  const ctx = audioContext();
  if (!ctx) return;
  if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
  const now = ctx.currentTime;
  for (const { tone, level } of played) {
    const [frequency, duration, wave, , offset] = tone;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = wave;
    osc.frequency.value = frequency;
    const start = now + offset;
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(level, start + 0.015);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + duration);
    osc.connect(gain).connect(ctx.destination);
    osc.start(start);
    osc.stop(start + duration + 0.02);
  }
}
