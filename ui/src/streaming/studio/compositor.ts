// The studio's compositor: draws the active scene onto an off-screen canvas
// at a fixed frame rate and mixes the microphone with the captured desktop
// audio. The canvas stream and the mixed audio are what a broadcast sends
// and records. Everything runs on the page's thread; a worker only ticks.
import { framework } from '../../shell/bridge';
import { alertCardLayout, alertOpacity, canvasSize, pixelRect, placeInside, splitShortcodes, textLineYs, type Rect, type ShortcodeEmoticon } from './geometry';
import { removerBadge, WebcamBackgroundRemover, type BackgroundOptions } from '../effects';
import { byZ, type Scene, type Source } from './scene';
import { TICK_WORKER_SOURCE } from './tickWorker';

/** What the alert renderer gives the overlay for the alert on show. */
export interface OverlayAlert {
  timestamp: number;
  ttl: number;
  title: string;
  subtitle?: string | null;
  label: string;
  emoji: string;
  accent: string;
  emojiImage?: string | null;
}

export const NO_CONTEXT = 'Canvas 2D context indisponible dans cette WebView.';
export const NO_DISPLAY_PICKER = "La capture d'écran (getDisplayMedia) n'est pas disponible dans cette WebView.";

type Status = 'loading' | 'ready' | 'failed';

interface Webcam {
  video: HTMLVideoElement;
  stream: MediaStream | null;
  status: Status;
  remover: WebcamBackgroundRemover | null;
  removerKey: string | null;
}

interface Picture {
  image: HTMLImageElement;
  status: Status;
  path: string;
}

interface Capture {
  video: HTMLVideoElement;
  stream: MediaStream | null;
  status: Status;
  audio: MediaStreamAudioSourceNode | null;
}

interface AudioGraph {
  context: AudioContext;
  destination: MediaStreamAudioDestinationNode;
  micGain: GainNode;
  desktopGain: GainNode;
  micSource: MediaStreamAudioSourceNode | null;
  keepAlive: ReturnType<typeof setInterval>;
}

/** A picture address the page can load: web addresses as they are, local
 *  files through the client's file address. */
export function pictureUrl(path: string): string {
  return /^(https?:|data:|blob:)/i.test(path) ? path : framework.localFileUrl(path);
}

function newVideo(stream: MediaStream): HTMLVideoElement {
  const video = document.createElement('video');
  video.muted = true;
  video.playsInline = true;
  video.autoplay = true;
  video.srcObject = stream;
  void video.play().catch(() => undefined);
  return video;
}

const stopTracks = (stream: MediaStream | null) => stream?.getTracks().forEach((t) => t.stop());

export class Compositor {
  readonly canvas: HTMLCanvasElement;
  private readonly ctx: CanvasRenderingContext2D;
  private readonly webcams = new Map<string, Webcam>();
  private readonly images = new Map<string, Picture>();
  private readonly captures = new Map<string, Capture>();
  private emoticons: ShortcodeEmoticon[] = [];
  private readonly emoticonImages = new Map<string, HTMLImageElement>();
  private audio: AudioGraph | null = null;
  private worker: Worker | null = null;
  private workerUrl: string | null = null;
  private frame: number | null = null;
  private running = false;
  private lastFrame = 0;
  private micMuted = false;
  private desktopMuted = false;

  constructor(
    width = 1280,
    height = 720,
    private readonly getScene: () => Scene | null = () => null,
    private readonly getAlert: () => OverlayAlert | null = () => null,
    private readonly fps = 30,
  ) {
    this.canvas = document.createElement('canvas');
    const ctx = this.canvas.getContext('2d');
    if (!ctx) throw new Error(NO_CONTEXT);
    this.ctx = ctx;
    [this.canvas.width, this.canvas.height] = canvasSize(width, height);
  }

  start() {
    if (this.running) return;
    this.running = true;
    try {
      this.workerUrl = URL.createObjectURL(new Blob([TICK_WORKER_SOURCE], { type: 'text/javascript' }));
      const worker = new Worker(this.workerUrl);
      worker.onmessage = (e) => {
        if (this.running && e.data?.type === 'tick') this.render();
      };
      worker.onerror = () => {
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        this.animationLoop();
      };
      worker.postMessage({ type: 'start', intervalMs: 1000 / this.fps });
      this.worker = worker;
    } catch {
      this.worker = null;
      this.animationLoop();
    }
  }

  private animationLoop() {
    if (!this.running || this.frame !== null) return;
    const step = (t: number) => {
      if (!this.running) return;
      if (t - this.lastFrame >= 1000 / this.fps) {
        this.lastFrame = t;
        this.render();
      }
      this.frame = requestAnimationFrame(step);
    };
    this.frame = requestAnimationFrame(step);
  }

  stop() {
    this.running = false;
    if (this.worker) {
      this.worker.postMessage({ type: 'stop' });
      this.worker.terminate();
      this.worker = null;
    }
    if (this.workerUrl) URL.revokeObjectURL(this.workerUrl);
    this.workerUrl = null;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    for (const id of [...this.webcams.keys()]) this.releaseWebcam(id);
    for (const id of [...this.captures.keys()]) this.stopCapture(id);
    this.images.clear();
    this.emoticonImages.clear();
    if (this.audio) {
      clearInterval(this.audio.keepAlive);
      this.audio.micSource?.disconnect();
      void this.audio.context.close().catch(() => undefined);
      this.audio = null;
    }
  }

  setEmoticons(list: readonly ShortcodeEmoticon[]) {
    this.emoticons = [...list];
  }

  setSize(w: number, h: number) {
    const [width, height] = canvasSize(w, h);
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
  }

  captureStream(fps = 30): MediaStream {
    return this.canvas.captureStream(fps);
  }

  attachMic(stream: MediaStream) {
    const graph = this.audioGraph();
    graph.micSource?.disconnect();
    graph.micSource = graph.context.createMediaStreamSource(stream);
    graph.micSource.connect(graph.micGain);
  }

  captureAudioStream(): MediaStream {
    return this.audioGraph().destination.stream;
  }

  setMicMuted(muted: boolean) {
    this.micMuted = muted;
    if (this.audio) this.audio.micGain.gain.value = muted ? 0 : 1;
  }

  setDesktopMuted(muted: boolean) {
    this.desktopMuted = muted;
    if (this.audio) this.audio.desktopGain.gain.value = muted ? 0 : 1;
  }

  isCapturing(sourceId: string): boolean {
    return this.captures.get(sourceId)?.status === 'ready';
  }

  /** Asks the system picker for a screen or window (with its sound) for the
   *  source. A refused or failed pick leaves no capture and is raised. */
  async pickCaptureSource(sourceId: string) {
    const media = navigator.mediaDevices;
    if (!media?.getDisplayMedia) throw new Error(NO_DISPLAY_PICKER);
    this.stopCapture(sourceId);
    const entry: Capture = { video: document.createElement('video'), stream: null, status: 'loading', audio: null };
    this.captures.set(sourceId, entry);
    try {
      const stream = await media.getDisplayMedia({ video: true, audio: true });
      if (this.captures.get(sourceId) !== entry) {
        stopTracks(stream);
        return;
      }
      entry.stream = stream;
      entry.video = newVideo(stream);
      if (stream.getAudioTracks().length) {
        const graph = this.audioGraph();
        entry.audio = graph.context.createMediaStreamSource(new MediaStream(stream.getAudioTracks()));
        entry.audio.connect(graph.desktopGain);
      }
      stream.getVideoTracks()[0]?.addEventListener('ended', () => {
        if (this.captures.get(sourceId) === entry) this.stopCapture(sourceId);
      });
      entry.status = 'ready';
    } catch (e) {
      if (this.captures.get(sourceId) === entry) this.captures.delete(sourceId);
      throw e;
    }
  }

  stopCapture(sourceId: string) {
    const entry = this.captures.get(sourceId);
    if (!entry) return;
    this.captures.delete(sourceId);
    entry.audio?.disconnect();
    stopTracks(entry.stream);
    entry.video.srcObject = null;
  }

  private audioGraph(): AudioGraph {
    if (this.audio) return this.audio;
    const context = new AudioContext();
    const destination = context.createMediaStreamDestination();
    const micGain = context.createGain();
    const desktopGain = context.createGain();
    micGain.gain.value = this.micMuted ? 0 : 1;
    desktopGain.gain.value = this.desktopMuted ? 0 : 1;
    micGain.connect(destination);
    desktopGain.connect(destination);
    // A context that the browser suspends (no user gesture yet, a hidden
    // window) would make the mixed track silent.
    const wake = () => {
      if (context.state === 'suspended') void context.resume().catch(() => undefined);
    };
    context.addEventListener('statechange', wake);
    wake();
    this.audio = { context, destination, micGain, desktopGain, micSource: null, keepAlive: setInterval(wake, 2000) };
    return this.audio;
  }

  /** Draws one frame of the active scene. */
  render(now = Date.now()) {
    const { ctx, canvas } = this;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = '#050505';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    const scene = this.getScene();
    if (!scene) return;
    const cams = new Set(scene.sources.filter((s) => s.kind === 'webcam' && s.visible).map((s) => s.id));
    for (const id of [...this.webcams.keys()]) if (!cams.has(id)) this.releaseWebcam(id);
    for (const source of byZ(scene.sources)) {
      if (!source.visible) continue;
      ctx.save();
      ctx.globalAlpha = Math.min(1, Math.max(0, Number.isFinite(source.opacity) ? source.opacity : 1));
      try {
        this.drawSource(source, pixelRect(source.box, canvas.width, canvas.height));
      } catch {
        // One failing source never stops the frame loop.
      }
      ctx.restore();
    }
    const alert = this.getAlert();
    if (alert) this.drawAlert(alert, now);
  }

  private drawSource(source: Source, r: Rect) {
    switch (source.kind) {
      case 'webcam':
        return this.drawWebcam(source, r);
      case 'image':
        return this.drawImage(source, r);
      case 'text':
        return this.drawText(source, r);
      case 'screen':
      case 'window':
      case 'game':
        return this.drawCapture(source, r);
      case 'browser':
        return this.placeholder(r, source.name);
    }
  }

  private drawWebcam(source: Source, r: Rect) {
    let cam = this.webcams.get(source.id);
    if (!cam) cam = this.openWebcam(source);
    if (cam.status !== 'ready') return this.placeholder(r, cam.status === 'failed' ? 'Caméra indisponible' : 'Caméra…');
    const mode = source.bgMode ?? 'none';
    if (mode === 'none') {
      cam.remover?.dispose();
      cam.remover = null;
      cam.removerKey = null;
      return this.drawMedia(cam.video, cam.video.videoWidth, cam.video.videoHeight, r, 'cover');
    }
    const options: BackgroundOptions = { mode, blur: source.bgBlur ?? 8, imagePath: source.bgImagePath ?? null };
    const key = [options.mode, options.blur, options.imagePath ?? ''].join('|');
    if (!cam.remover) {
      cam.remover = new WebcamBackgroundRemover(cam.video, options);
      cam.removerKey = key;
    } else if (cam.removerKey !== key) {
      cam.remover.setOptions(options);
      cam.removerKey = key;
    }
    const out = cam.remover.output;
    if (cam.remover.ready && out.width > 0) return this.drawMedia(out, out.width, out.height, r, 'cover');
    this.drawMedia(cam.video, cam.video.videoWidth, cam.video.videoHeight, r, 'cover');
    this.badge(r, removerBadge(cam.remover) ?? '');
  }

  private openWebcam(source: Source): Webcam {
    const cam: Webcam = { video: document.createElement('video'), stream: null, status: 'loading', remover: null, removerKey: null };
    this.webcams.set(source.id, cam);
    const media = navigator.mediaDevices;
    const open = async (): Promise<MediaStream> => {
      if (!media?.getUserMedia) throw new Error('getUserMedia indisponible');
      if (source.deviceLabel) {
        try {
          const device = (await media.enumerateDevices()).find((d) => d.kind === 'videoinput' && d.label === source.deviceLabel);
          if (device) return await media.getUserMedia({ video: { deviceId: { exact: device.deviceId } } });
        } catch {
          /* the default camera below */
        }
      }
      return media.getUserMedia({ video: true });
    };
    open().then(
      (stream) => {
        if (this.webcams.get(source.id) !== cam) return stopTracks(stream);
        cam.stream = stream;
        cam.video = newVideo(stream);
        cam.status = 'ready';
      },
      () => {
        if (this.webcams.get(source.id) === cam) cam.status = 'failed';
      },
    );
    return cam;
  }

  private releaseWebcam(id: string) {
    const cam = this.webcams.get(id);
    if (!cam) return;
    this.webcams.delete(id);
    cam.remover?.dispose();
    stopTracks(cam.stream);
    cam.video.srcObject = null;
  }

  private drawImage(source: Source, r: Rect) {
    const path = source.imagePath?.trim();
    if (!path) return this.placeholder(r, 'Aucune image');
    let pic = this.images.get(source.id);
    if (!pic || pic.path !== path) {
      const image = new Image();
      if (/^https?:/i.test(path)) image.crossOrigin = 'anonymous';
      const entry: Picture = { image, status: 'loading', path };
      image.onload = () => (entry.status = 'ready');
      image.onerror = () => (entry.status = 'failed');
      image.src = pictureUrl(path);
      this.images.set(source.id, entry);
      pic = entry;
    }
    if (pic.status !== 'ready') return this.placeholder(r, pic.status === 'failed' ? 'Image introuvable' : 'Image…');
    this.drawMedia(pic.image, pic.image.naturalWidth, pic.image.naturalHeight, r, 'cover');
  }

  private drawCapture(source: Source, r: Rect) {
    const cap = this.captures.get(source.id);
    if (cap?.status === 'ready' && cap.video.readyState >= 2) return this.drawMedia(cap.video, cap.video.videoWidth, cap.video.videoHeight, r, 'fit');
    if (cap) return this.placeholder(r, 'Capture…');
    this.placeholder(r, source.kind === 'window' ? 'Choisir une fenêtre →' : source.kind === 'game' ? 'Choisir la fenêtre du jeu →' : 'Choisir un écran →');
  }

  private drawText(source: Source, r: Rect) {
    const { ctx } = this;
    const size = Math.max(1, source.fontSize ?? 32);
    ctx.font = `600 ${size}px system-ui, -apple-system, sans-serif`;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = this.resolveColour(source.color ?? '');
    const lines = (source.text ?? '').split(/\r?\n/);
    const ys = textLineYs(r, size, lines.length);
    lines.forEach((line, i) => {
      let x = r.x;
      const y = ys[i]!;
      for (const piece of splitShortcodes(line, this.emoticons)) {
        if (piece.kind === 'image') {
          const img = this.emoticonImage(piece.src);
          if (img.complete && img.naturalWidth > 0) ctx.drawImage(img, x, y - size / 2, size, size);
          x += size;
        } else {
          ctx.fillText(piece.text, x, y);
          x += ctx.measureText(piece.text).width;
        }
      }
    });
  }

  private resolveColour(colour: string): string {
    const m = /^var\((--[\w-]+)\)$/.exec(colour.trim());
    if (!m) return colour.trim() || '#ffffff';
    const value = getComputedStyle(document.documentElement).getPropertyValue(m[1]!).trim();
    return value || '#ffffff';
  }

  private emoticonImage(src: string): HTMLImageElement {
    let img = this.emoticonImages.get(src);
    if (!img) {
      img = new Image();
      img.crossOrigin = 'anonymous';
      img.src = pictureUrl(src);
      this.emoticonImages.set(src, img);
    }
    return img;
  }

  private drawMedia(media: CanvasImageSource, w: number, h: number, r: Rect, mode: 'cover' | 'fit') {
    const at = placeInside(r, w, h, mode);
    if (at) this.ctx.drawImage(media, at.x, at.y, at.w, at.h);
  }

  private placeholder(r: Rect, label: string) {
    const { ctx } = this;
    ctx.fillStyle = 'rgba(255,255,255,0.04)';
    ctx.fillRect(r.x, r.y, r.w, r.h);
    ctx.setLineDash([6, 6]);
    ctx.lineWidth = 2;
    ctx.strokeStyle = 'rgba(255,255,255,0.18)';
    ctx.strokeRect(r.x + 1, r.y + 1, Math.max(0, r.w - 2), Math.max(0, r.h - 2));
    ctx.setLineDash([]);
    ctx.font = '500 16px system-ui, -apple-system, sans-serif';
    ctx.fillStyle = 'rgba(255,255,255,0.55)';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(label, r.x + r.w / 2, r.y + r.h / 2, Math.max(1, r.w - 12));
  }

  private badge(r: Rect, label: string) {
    const { ctx } = this;
    ctx.font = '600 13px system-ui, -apple-system, sans-serif';
    const w = Math.min(ctx.measureText(label).width + 16, Math.max(0, r.w - 12));
    ctx.fillStyle = 'rgba(0,0,0,0.6)';
    ctx.fillRect(r.x + 6, r.y + 6, w, 22);
    ctx.fillStyle = 'rgba(255,255,255,0.92)';
    ctx.textAlign = 'left';
    ctx.textBaseline = 'middle';
    ctx.fillText(label, r.x + 14, r.y + 17, Math.max(1, w - 16));
  }

  private drawAlert(alert: OverlayAlert, now: number) {
    const opacity = alertOpacity(now, alert.timestamp, alert.ttl);
    if (opacity === null) return;
    const { ctx } = this;
    const l = alertCardLayout(this.canvas.width, this.canvas.height);
    ctx.save();
    ctx.globalAlpha = opacity;
    ctx.beginPath();
    ctx.roundRect(l.card.x, l.card.y, l.card.w, l.card.h, 16);
    ctx.fillStyle = 'rgba(0,0,0,0.78)';
    ctx.fill();
    ctx.lineWidth = 2;
    ctx.strokeStyle = alert.accent;
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(l.disc.cx, l.disc.cy, l.disc.d / 2, 0, Math.PI * 2);
    ctx.save();
    ctx.globalAlpha = opacity * 0.16;
    ctx.fillStyle = alert.accent;
    ctx.fill();
    ctx.restore();
    const img = alert.emojiImage ? this.emoticonImage(alert.emojiImage) : null;
    if (img && img.complete && img.naturalWidth > 0) {
      ctx.save();
      ctx.clip();
      const s = l.disc.d * 0.7;
      ctx.drawImage(img, l.disc.cx - s / 2, l.disc.cy - s / 2, s, s);
      ctx.restore();
    } else {
      ctx.font = `${Math.round(l.disc.d * 0.52)}px system-ui, sans-serif`;
      ctx.fillStyle = '#ffffff';
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(alert.emoji, l.disc.cx, l.disc.cy);
    }
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.font = '700 13px system-ui, sans-serif';
    ctx.fillStyle = alert.accent;
    ctx.fillText(alert.label.toUpperCase(), l.textX, l.labelY, l.textMaxW);
    ctx.font = '600 20px system-ui, sans-serif';
    ctx.fillStyle = '#ffffff';
    ctx.fillText(alert.title, l.textX, l.titleY, l.textMaxW);
    if (alert.subtitle) {
      ctx.font = '400 15px system-ui, sans-serif';
      ctx.fillStyle = 'rgba(255,255,255,0.72)';
      ctx.fillText(alert.subtitle, l.textX, l.subtitleY, l.textMaxW);
    }
    ctx.restore();
  }
}
