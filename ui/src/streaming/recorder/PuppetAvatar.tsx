// The voice-driven avatar: a face whose mouth follows the microphone's
// level, drawn in a 192 × 108 canvas, offered instead of the webcam.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { amplitudeOf, BLINK_MS, eyeWander, faceLayout, nextBlinkDelay, nextMouth, PALETTES, teethOf, TEMPLATES, WANDER_STEP, type AvatarTemplate } from './logic';
import { usePuppetAvatarStore } from './stores';

export const AVATAR_W = 192;
export const AVATAR_H = 108;

interface Frame { mouth: number; blink: boolean; phase: number }

function ellipse(g: CanvasRenderingContext2D, x: number, y: number, rx: number, ry: number, fill: string) {
  g.fillStyle = fill;
  g.beginPath();
  g.ellipse(x, y, Math.max(0.5, rx), Math.max(0.5, ry), 0, 0, Math.PI * 2);
  g.fill();
}

/** Draws one frame of `template` in `g`. */
export function drawFace(g: CanvasRenderingContext2D, template: AvatarTemplate, f: Frame, w = AVATAR_W, h = AVATAR_H) {
  const p = PALETTES[template];
  const { head, eyes, mouthHalfHeight } = faceLayout(w, h, f.mouth);
  const wander = eyeWander(f.phase);
  g.fillStyle = p.background;
  g.fillRect(0, 0, w, h);
  // Head and what sits behind or on it.
  if (template === 'cartoon') {
    ellipse(g, head.cx - head.w / 2, head.cy, head.w * 0.14, head.w * 0.14, p.skin);
    ellipse(g, head.cx + head.w / 2, head.cy, head.w * 0.14, head.w * 0.14, p.skin);
  }
  if (template === 'pixel') {
    g.fillStyle = p.skin;
    g.fillRect(head.cx - head.w / 2, head.cy - head.h / 2, head.w, head.h);
  } else if (template === 'cartoon') {
    ellipse(g, head.cx, head.cy, head.w / 2, head.w / 2, p.skin);
  } else {
    ellipse(g, head.cx, head.cy, head.w / 2, head.h / 2, p.skin);
  }
  g.fillStyle = p.hair;
  const top = head.cy - head.h / 2;
  if (template === 'simpson') {
    for (let i = 0; i < 5; i++) {
      const x = head.cx - head.w * 0.3 + (i * head.w * 0.6) / 4;
      g.beginPath();
      g.moveTo(x - 5, top + 6);
      g.lineTo(x, top - 6);
      g.lineTo(x + 5, top + 6);
      g.fill();
    }
  } else if (template === 'anime') {
    g.beginPath();
    g.moveTo(head.cx - head.w / 2, head.cy - head.h * 0.1);
    g.quadraticCurveTo(head.cx, top - head.h * 0.25, head.cx + head.w / 2, head.cy - head.h * 0.1);
    g.quadraticCurveTo(head.cx, top + head.h * 0.15, head.cx - head.w / 2, head.cy - head.h * 0.1);
    g.fill();
  } else if (template === 'pixel') {
    g.fillRect(head.cx - head.w / 2, top, head.w, head.h * 0.14);
  } else if (template === 'pirate') {
    g.fillStyle = p.accent;
    g.fillRect(head.cx - head.w / 2, top, head.w, head.h * 0.2);
    for (let i = -1; i <= 1; i++) ellipse(g, head.cx + i * head.w * 0.2, top + head.h * 0.1, 2, 2, p.eye);
    g.fillStyle = p.hair;
    g.beginPath();
    g.moveTo(head.cx - head.w * 0.4, head.cy + head.h * 0.15);
    g.quadraticCurveTo(head.cx, head.cy + head.h * 0.7, head.cx + head.w * 0.4, head.cy + head.h * 0.15);
    g.fill();
  }
  // Eyes.
  const eyeR = template === 'anime' ? 10 : 7;
  for (const side of [-1, 1]) {
    const x = head.cx + side * eyes.dx;
    if (template === 'pirate' && side === -1) {
      ellipse(g, x, eyes.y, 8, 7, p.hair);
      continue;
    }
    if (f.blink) {
      g.fillStyle = p.hair;
      g.fillRect(x - eyeR, eyes.y - 1, eyeR * 2, 2);
      continue;
    }
    if (template === 'pixel') {
      g.fillStyle = p.eye;
      g.fillRect(x - 7, eyes.y - 7, 14, 14);
      g.fillStyle = p.background;
      g.fillRect(x - 3 + wander.dx, eyes.y - 3 + wander.dy, 6, 6);
    } else {
      ellipse(g, x, eyes.y, eyeR, eyeR, p.eye);
      ellipse(g, x + wander.dx, eyes.y + wander.dy, eyeR * 0.45, eyeR * 0.45, '#0f172a');
      if (template === 'anime') ellipse(g, x + wander.dx + 3, eyes.y + wander.dy - 3, 2.2, 2.2, '#ffffff');
    }
  }
  if (template === 'cartoon') ellipse(g, head.cx, head.cy + head.h * 0.04, 5, 4, p.accent);
  // Mouth.
  const my = head.cy + head.h * 0.24;
  const mw = head.w * 0.2;
  ellipse(g, head.cx, my, mw, mouthHalfHeight, p.mouth);
  if (template === 'pixel') {
    const n = teethOf(f.mouth);
    g.fillStyle = '#ffffff';
    const tw = (mw * 2) / (n * 2 - 1);
    for (let i = 0; i < n; i++) g.fillRect(head.cx - mw + i * tw * 2, my - mouthHalfHeight, tw, Math.min(4, mouthHalfHeight));
  }
}

/** The animated face: analyses `stream`'s audio, or a microphone it opens itself. */
export function PuppetAvatar({ stream = null }: { stream?: MediaStream | null }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const template = usePuppetAvatarStore((s) => s.template);
  const gain = usePuppetAvatarStore((s) => s.gain);
  const settings = useRef({ template, gain });
  settings.current = { template, gain };
  const [micMissing, setMicMissing] = useState(false);

  useEffect(() => {
    let stopped = false;
    let raf = 0;
    let ownStream: MediaStream | null = null;
    let audio: AudioContext | null = null;
    let analyser: AnalyserNode | null = null;
    const frame: Frame = { mouth: 0, blink: false, phase: 0 };
    const started = performance.now();
    let nextBlink = started + nextBlinkDelay(true);
    let blinkUntil = 0;
    let bins: Uint8Array<ArrayBuffer> | null = null;

    const tick = (now: number) => {
      if (stopped) return;
      let amplitude = 0;
      if (analyser && bins) {
        analyser.getByteFrequencyData(bins);
        amplitude = amplitudeOf(bins, settings.current.gain);
      }
      frame.mouth = nextMouth(frame.mouth, amplitude);
      if (now >= nextBlink) {
        blinkUntil = now + BLINK_MS;
        nextBlink = now + nextBlinkDelay(false);
      }
      frame.blink = now < blinkUntil;
      frame.phase += WANDER_STEP;
      const g = canvas.current?.getContext('2d');
      if (g) drawFace(g, settings.current.template, frame);
      raf = requestAnimationFrame(tick);
    };

    const listen = async () => {
      try {
        const source = stream && stream.getAudioTracks().length ? stream : await navigator.mediaDevices.getUserMedia({ audio: true });
        if (source !== stream) ownStream = source;
        if (stopped) return;
        audio = new AudioContext();
        analyser = audio.createAnalyser();
        analyser.fftSize = 256;
        analyser.smoothingTimeConstant = 0.7;
        audio.createMediaStreamSource(source).connect(analyser);
        bins = new Uint8Array(analyser.frequencyBinCount);
      } catch {
        if (!stopped) setMicMissing(true);
      }
    };
    void listen();
    raf = requestAnimationFrame(tick);
    return () => {
      stopped = true;
      cancelAnimationFrame(raf);
      ownStream?.getTracks().forEach((tr) => tr.stop());
      void audio?.close().catch(() => undefined);
    };
  }, [stream]);

  return (
    <div className="qzn-rec-avatar" data-testid="puppet-avatar">
      <canvas ref={canvas} width={AVATAR_W} height={AVATAR_H} aria-label={t('recorder.avatar.canvas', 'Avatar animé par la voix')} />
      {micMissing && <p className="qzn-rec-warn">{t('recorder.avatar.noMic', 'Micro indisponible. Bouche statique.')}</p>}
    </div>
  );
}

/** The avatar's settings: the template and the lip-sync sensitivity. */
export function PuppetSettings() {
  const { t } = useTranslation();
  const template = usePuppetAvatarStore((s) => s.template);
  const gain = usePuppetAvatarStore((s) => s.gain);
  const actions = usePuppetAvatarStore((s) => s.actions);
  const names: Record<AvatarTemplate, string> = {
    simpson: t('recorder.avatar.templates.simpson', 'Simpson'),
    pixel: t('recorder.avatar.templates.pixel', 'Pixel'),
    anime: t('recorder.avatar.templates.anime', 'Anime'),
    cartoon: t('recorder.avatar.templates.cartoon', 'Cartoon'),
    pirate: t('recorder.avatar.templates.pirate', 'Pirate'),
  };
  return (
    <div className="qzn-rec-avatar-settings">
      <div className="qzn-rec-row" role="group" aria-label={t('recorder.avatar.template', 'Modèle')}>
        {TEMPLATES.map((k) => (
          <button key={k} type="button" className="qzn-rec-chip" aria-pressed={template === k} onClick={() => actions.setTemplate(k)} data-template={k}>
            {names[k]}
          </button>
        ))}
      </div>
      <label className="qzn-rec-field">
        <span>
          {t('recorder.avatar.gain', 'Sensibilité lip-sync')} ({gain.toFixed(1)})
        </span>
        <input type="range" min={0.1} max={3} step={0.1} value={gain} onChange={(e) => actions.setGain(Number(e.target.value))} />
      </label>
      <p className="qzn-rec-hint">{t('recorder.avatar.note', 'Le micro est analysé localement (jamais retransmis ici). La webcam reste désactivée tant que l’avatar est actif.')}</p>
    </div>
  );
}
