// The noise gate as an audio node: the audio-worklet processor shipped with
// the page ("/audio-worklet/noise-gate-processor.js"), loaded once per audio
// context.
export const NOISE_GATE_URL = '/audio-worklet/noise-gate-processor.js';
export const NOISE_GATE_NAME = 'noise-gate-processor';
/** About −46 dBFS. */
export const DEFAULT_GATE_THRESHOLD = 0.005;

const loaded = new WeakMap<BaseAudioContext, Promise<void>>();

/** A noise-gate node on `ctx` (one input, one output, any channel count). */
export async function createNoiseGateNode(ctx: BaseAudioContext, threshold?: number): Promise<AudioWorkletNode> {
  let ready = loaded.get(ctx);
  if (!ready) {
    ready = ctx.audioWorklet.addModule(NOISE_GATE_URL);
    loaded.set(ctx, ready);
    ready.catch(() => loaded.delete(ctx));
  }
  await ready;
  const node = new AudioWorkletNode(ctx, NOISE_GATE_NAME, { numberOfInputs: 1, numberOfOutputs: 1, channelCountMode: 'max' });
  if (threshold !== undefined) setNoiseGateThreshold(node, threshold);
  return node;
}

/** Sets the gate's threshold (linear amplitude). */
export function setNoiseGateThreshold(node: AudioWorkletNode, value: number) {
  node.port.postMessage({ type: 'set-threshold', value });
}

/** dBFS to the linear amplitude the gate takes. */
export const dbToLinear = (db: number) => 10 ** (db / 20);
