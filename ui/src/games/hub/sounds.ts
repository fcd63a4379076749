// Short synthesised tones of the mini-games. One audio context serves them
// all, made on first use; the mute switch lasts until the app closes.
interface Tone { freq: number; dur: number; wave: OscillatorType; gain?: number; to?: number; at?: number }

const EFFECTS: Record<string, Tone[]> = {
  click: [{ freq: 600, dur: 0.05, wave: 'square', gain: 0.06 }],
  score: [{ freq: 880, to: 1200, dur: 0.12, wave: 'triangle', gain: 0.1 }],
  newBest: [
    { freq: 660, dur: 0.1, wave: 'triangle', gain: 0.12, at: 0 },
    { freq: 880, dur: 0.1, wave: 'triangle', gain: 0.12, at: 90 },
    { freq: 1320, dur: 0.18, wave: 'triangle', gain: 0.14, at: 180 },
  ],
  gameOver: [{ freq: 220, to: 90, dur: 0.32, wave: 'sawtooth', gain: 0.1 }],
  victory: [
    { freq: 523, dur: 0.12, wave: 'triangle', gain: 0.12, at: 0 },
    { freq: 659, dur: 0.12, wave: 'triangle', gain: 0.12, at: 120 },
    { freq: 784, dur: 0.24, wave: 'triangle', gain: 0.14, at: 240 },
  ],
  achievement: [
    { freq: 784, dur: 0.1, wave: 'triangle', gain: 0.1, at: 0 },
    { freq: 1046, dur: 0.18, wave: 'triangle', gain: 0.12, at: 110 },
  ],
};
export type SoundEffect = keyof typeof EFFECTS;

let muted = false;
let ctx: AudioContext | null = null;

export const isMuted = () => muted;
export const setMuted = (m: boolean) => {
  muted = m;
};

function context(): AudioContext | null {
  if (typeof window === 'undefined' || typeof window.AudioContext !== 'function') return null;
  ctx ??= new window.AudioContext();
  if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
  return ctx;
}

function tone(ac: AudioContext, t: Tone) {
  const start = ac.currentTime + (t.at ?? 0) / 1000;
  const osc = ac.createOscillator();
  const amp = ac.createGain();
  osc.type = t.wave;
  osc.frequency.setValueAtTime(t.freq, start);
  if (t.to) osc.frequency.exponentialRampToValueAtTime(t.to, start + t.dur);
  amp.gain.setValueAtTime(0, start);
  amp.gain.linearRampToValueAtTime(t.gain ?? 0.12, start + 0.01);
  amp.gain.exponentialRampToValueAtTime(0.0001, start + t.dur);
  osc.connect(amp).connect(ac.destination);
  osc.start(start);
  osc.stop(start + t.dur + 0.02);
}

export function playSound(effect: SoundEffect) {
  if (muted) return;
  try {
    const ac = context();
    if (ac) for (const t of EFFECTS[effect]) tone(ac, t);
  } catch {
    // No sound is no reason to stop a game.
  }
}
