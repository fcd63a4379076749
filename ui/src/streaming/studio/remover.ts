// The webcam background remover the compositor draws instead of the raw
// camera when a source asks for a blurred, black or replaced background. The
// remover itself lives with the other media effects; until one is plugged in,
// the compositor keeps drawing the raw camera with its status badge.

export interface RemoverOptions {
  mode: 'blur' | 'black' | 'image';
  blur: number;
  imagePath: string | null;
}

export interface BackgroundRemover {
  readonly ready: boolean;
  readonly status: 'loading' | 'active' | 'error';
  readonly errorMessage: string | null;
  readonly output: HTMLCanvasElement;
  setOptions(options: RemoverOptions): void;
  dispose(): void;
}

export type RemoverFactory = (video: HTMLVideoElement, options: RemoverOptions) => BackgroundRemover;

let factory: RemoverFactory | null = null;

/** Plugs in the remover (the effects area does at load). */
export function setBackgroundRemoverFactory(f: RemoverFactory | null) {
  factory = f;
}

/** A remover for this video, or null when none is available. */
export function createBackgroundRemover(video: HTMLVideoElement, options: RemoverOptions): BackgroundRemover | null {
  return factory ? factory(video, options) : null;
}
