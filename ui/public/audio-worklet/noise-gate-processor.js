// Noise gate: mutes the stream while its level stays under a threshold.
// Per block of 128 frames: the level of the first input channel opens the
// gate (held open 75 blocks, about 200 ms at 48 kHz), the gain follows with a
// fast attack and a slow release, and every output channel is the matching
// input channel (or the first one) times that gain. Allocates nothing while
// processing. The threshold (linear amplitude) is set through the port with
// {type: "set-threshold", value}.
class NoiseGateProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this._gain = 0;
    this._holdCount = 0;
    this._holdBlocks = 75;
    this._threshold = 0.005;
    this.port.onmessage = (e) => {
      const msg = e.data;
      if (msg && msg.type === 'set-threshold' && typeof msg.value === 'number' && Number.isFinite(msg.value) && msg.value >= 0) this._threshold = msg.value;
    };
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const first = input && input[0];
    // Nothing connected yet: stay alive, write nothing.
    if (!first) return true;
    let sum = 0;
    for (let i = 0; i < first.length; i++) sum += first[i] * first[i];
    const rms = first.length ? Math.sqrt(sum / first.length) : 0;
    if (rms >= this._threshold) this._holdCount = this._holdBlocks;
    else if (this._holdCount > 0) this._holdCount -= 1;
    const target = this._holdCount > 0 ? 1 : 0;
    // Fast attack (about 2 blocks), slow release (about 20 blocks).
    const alpha = target > this._gain ? 0.5 : 0.05;
    this._gain += (target - this._gain) * alpha;
    const output = outputs[0] || [];
    for (let c = 0; c < output.length; c++) {
      const src = input[c] || first;
      const dst = output[c];
      for (let i = 0; i < dst.length; i++) dst[i] = (src[i] || 0) * this._gain;
    }
    return true;
  }
}

registerProcessor('noise-gate-processor', NoiseGateProcessor);
