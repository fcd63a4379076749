// Anti-bot signals sent with sign-in and registration. None of them blocks
// the form: a failing one is sent empty and the back end decides.
import { signInApi } from './api';

export async function sha256Hex(text: string): Promise<string> {
  const bytes = new TextEncoder().encode(text);
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
}

export function countryHint(languages: readonly string[] = navigator.languages ?? [navigator.language]): string | undefined {
  const region = (languages[0] ?? '').split('-')[1] ?? '';
  return /^[A-Z]{2}$/.test(region) ? region : undefined;
}

export const tzOffsetMinutes = () => -new Date().getTimezoneOffset();

function canvasPart(): string {
  try {
    const c = document.createElement('canvas');
    c.width = 220;
    c.height = 30;
    const ctx = c.getContext('2d');
    if (!ctx) return 'canvas:err';
    ctx.textBaseline = 'top';
    ctx.font = '14px Arial';
    ctx.fillStyle = '#f60';
    ctx.fillRect(125, 1, 62, 20);
    ctx.fillStyle = '#069';
    ctx.fillText('Qu3nzo-FP-✓', 2, 15);
    ctx.fillStyle = 'rgba(102, 204, 0, 0.7)';
    ctx.fillText('Qu3nzo-FP-✓', 4, 17);
    return c.toDataURL();
  } catch {
    return 'canvas:err';
  }
}

function webglPart(): string {
  try {
    const gl = document.createElement('canvas').getContext('webgl') as WebGLRenderingContext | null;
    if (!gl) return 'webgl:none';
    const dbg = gl.getExtension('WEBGL_debug_renderer_info');
    const vendor = dbg ? gl.getParameter(dbg.UNMASKED_VENDOR_WEBGL) : gl.getParameter(gl.VENDOR);
    const renderer = dbg ? gl.getParameter(dbg.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    return `webgl:${vendor}|${renderer}`;
  } catch {
    return 'webgl:err';
  }
}

async function audioPart(): Promise<string> {
  try {
    const Offline = (window as unknown as { OfflineAudioContext?: typeof OfflineAudioContext }).OfflineAudioContext;
    if (!Offline) return 'audio:none';
    const ctx = new Offline(1, 5000, 44100);
    const osc = ctx.createOscillator();
    osc.type = 'triangle';
    osc.frequency.value = 10000;
    const comp = ctx.createDynamicsCompressor();
    comp.threshold.value = -50;
    comp.knee.value = 40;
    comp.ratio.value = 12;
    comp.attack.value = 0;
    comp.release.value = 0.25;
    osc.connect(comp);
    comp.connect(ctx.destination);
    osc.start(0);
    const buffer = await ctx.startRendering();
    const data = buffer.getChannelData(0);
    let sum = 0;
    for (let i = 4500; i < 5000; i++) sum += Math.abs(data[i]);
    return `audio:${sum.toFixed(8)}`;
  } catch {
    return 'audio:err';
  }
}

let fingerprint: Promise<string | null> | null = null;

export function deviceFingerprint(): Promise<string | null> {
  fingerprint ??= (async () => {
    try {
      const nav = navigator as Navigator & { deviceMemory?: number };
      const parts = [
        `ua:${nav.userAgent}`,
        `lang:${(nav.languages ?? []).join(',')}`,
        `tz:${Intl.DateTimeFormat().resolvedOptions().timeZone}`,
        `screen:${screen.width}x${screen.height}x${screen.colorDepth}`,
        `cpu:${nav.hardwareConcurrency ?? 0}`,
        `mem:${nav.deviceMemory ?? 0}`,
        `dpr:${window.devicePixelRatio ?? 1}`,
        canvasPart(),
        webglPart(),
        await audioPart(),
      ];
      return await sha256Hex(parts.join('||'));
    } catch {
      return null;
    }
  })();
  return fingerprint;
}

export async function scriptChallenge(): Promise<{ jsNonce: string; jsToken: string } | null> {
  try {
    const c = await signInApi.scriptChallenge();
    return { jsNonce: c.nonce, jsToken: await sha256Hex(c.nonce + c.salt) };
  } catch {
    return null;
  }
}
