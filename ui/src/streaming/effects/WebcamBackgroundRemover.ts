// The webcam background remover: separates the person from the background
// of a webcam video and composes the result (background blurred, blacked out
// or replaced by a picture) on its `output` canvas, which the studio draws
// instead of the raw webcam. Frames run at about 24 a second, one at a time;
// the compositor always draws the latest finished output.
import type { BodySegmenter } from '@tensorflow-models/body-segmentation';
import { framework } from '../../shell/bridge';
import { type BackgroundOptions, FRAME_INTERVAL_MS, MASK_EDGE_BLUR_PX, NO_IMAGE_FILL, blurRadius, coverRect, imageSource } from './background';
import { loadSegmenter } from './segmenter';

export type RemoverStatus = 'loading' | 'active' | 'error';

/** Loads the shared segmenter; replaced in tests that have no WebGL. */
export type SegmenterLoader = () => Promise<BodySegmenter>;

export class WebcamBackgroundRemover {
  readonly output: HTMLCanvasElement;
  private readonly person: HTMLCanvasElement;
  private readonly input: HTMLCanvasElement;
  private options: BackgroundOptions;
  private segmenter: BodySegmenter | null = null;
  private running = false;
  private busy = false;
  private disposed = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private image: HTMLImageElement | null = null;
  private imagePath: string | null = null;
  private _ready = false;
  private _status: RemoverStatus = 'loading';
  private _errorMessage: string | null = null;

  constructor(private readonly video: HTMLVideoElement, options: BackgroundOptions, loader: SegmenterLoader = loadSegmenter) {
    this.options = { ...options };
    this.output = document.createElement('canvas');
    this.person = document.createElement('canvas');
    this.input = document.createElement('canvas');
    void this.init(loader);
  }

  get ready() {
    return this._ready;
  }
  get status() {
    return this._status;
  }
  get errorMessage() {
    return this._errorMessage;
  }

  /** New options take effect at the next frame. */
  setOptions(options: BackgroundOptions) {
    this.options = { ...options };
  }

  dispose() {
    this.disposed = true;
    this.running = false;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private async init(loader: SegmenterLoader) {
    try {
      this.segmenter = await loader();
    } catch (e) {
      console.warn('[WebcamBackground] échec init segmentation:', e);
      this._status = 'error';
      this._errorMessage = e instanceof Error ? e.message : String(e);
      return;
    }
    if (this.disposed) return;
    this.running = true;
    this.schedule();
  }

  private schedule() {
    if (!this.running || this.disposed) return;
    this.timer = setTimeout(() => {
      void this.frame().finally(() => this.schedule());
    }, FRAME_INTERVAL_MS);
  }

  private async frame() {
    const video = this.video;
    if (this.busy || !this.segmenter || this.disposed) return;
    if (video.readyState < 2 || !video.videoWidth || !video.videoHeight) return;
    this.busy = true;
    try {
      const w = video.videoWidth;
      const h = video.videoHeight;
      for (const c of [this.output, this.person, this.input]) {
        if (c.width !== w || c.height !== h) {
          c.width = w;
          c.height = h;
        }
      }
      const inCtx = this.input.getContext('2d');
      const personCtx = this.person.getContext('2d');
      const outCtx = this.output.getContext('2d');
      if (!inCtx || !personCtx || !outCtx) throw new Error('Canvas 2D indisponible');
      inCtx.drawImage(video, 0, 0, w, h);

      const people = await this.segmenter.segmentPeople(this.input);
      const first = people?.[0];
      if (!first || this.disposed) return;
      const mask = await first.mask.toCanvasImageSource();

      // The person keeps soft edges; everything else turns transparent.
      personCtx.save();
      personCtx.clearRect(0, 0, w, h);
      personCtx.drawImage(this.input, 0, 0, w, h);
      personCtx.globalCompositeOperation = 'destination-in';
      personCtx.filter = `blur(${MASK_EDGE_BLUR_PX}px)`;
      personCtx.drawImage(mask, 0, 0, w, h);
      personCtx.restore();

      outCtx.save();
      outCtx.clearRect(0, 0, w, h);
      this.drawBackground(outCtx, w, h);
      outCtx.restore();
      outCtx.drawImage(this.person, 0, 0, w, h);

      const tensorMask = first.mask as { dispose?: () => void };
      tensorMask.dispose?.();
      this._ready = true;
      this._status = 'active';
      this._errorMessage = null;
    } catch (e) {
      // Once a frame went through, a failing one keeps the last good output.
      if (!this._ready) {
        console.warn('[WebcamBackground] échec segmentation frame:', e);
        this._status = 'error';
        this._errorMessage = e instanceof Error ? e.message : String(e);
      }
    } finally {
      this.busy = false;
    }
  }

  private drawBackground(ctx: CanvasRenderingContext2D, w: number, h: number) {
    const { mode } = this.options;
    if (mode === 'blur') {
      ctx.filter = `blur(${blurRadius(this.options.blur)}px)`;
      ctx.drawImage(this.input, 0, 0, w, h);
      ctx.filter = 'none';
      return;
    }
    if (mode === 'black') {
      ctx.fillStyle = '#000000';
      ctx.fillRect(0, 0, w, h);
      return;
    }
    this.loadImage(this.options.imagePath ?? '');
    const img = this.image;
    if (img && img.complete && img.naturalWidth > 0) {
      const r = coverRect(w, h, img.naturalWidth, img.naturalHeight);
      ctx.drawImage(img, r.x, r.y, r.w, r.h);
    } else {
      ctx.fillStyle = NO_IMAGE_FILL;
      ctx.fillRect(0, 0, w, h);
    }
  }

  /** Starts loading the background picture when its path changed; a picture
   *  that fails to load leaves none (the dark fill shows). */
  private loadImage(path: string) {
    if (path === this.imagePath) return;
    this.imagePath = path;
    this.image = null;
    const source = imageSource(path, framework.localFileUrl);
    if (!source) return;
    const img = new Image();
    if (source.crossOrigin) img.crossOrigin = source.crossOrigin;
    img.onload = () => {
      if (this.imagePath === path) this.image = img;
    };
    img.onerror = () => {
      if (this.imagePath === path) this.image = null;
    };
    img.src = source.src;
  }
}
