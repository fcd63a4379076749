// The recorder's and the highlights' plain rules: the capture clock read from
// the recording's file name, the clip window, the display formats, the
// auto-trigger's classification and event sources, and the avatar's maths.
import { tr } from '../../shell/i18n/tr';
import { formatDate } from '../../shell/i18n/time';

export const FPS_CHOICES = [15, 30, 60] as const;
export type WebcamPosition = 'tl' | 'tr' | 'bl' | 'br';
export const POSITIONS: WebcamPosition[] = ['tl', 'tr', 'bl', 'br'];
export const WINDOWS = [15, 30, 60] as const;
export const MAX_LABEL = 40;

export { localId } from '../../shell/localId';

// A recording is named after its start in Unix seconds; the encoder adds
// "-2", "-3"... when two recordings start within one second.
const RECORDING_NAME = /quenzo_stream_(\d+)(?:-\d+)?\.mp4$/i;

/** The start of the recording at `path` in Unix seconds, or null when its name carries none. */
export function captureStartOf(path: string | null | undefined): number | null {
  if (!path) return null;
  const name = path.split(/[\\/]/).pop() ?? '';
  const m = RECORDING_NAME.exec(name);
  if (!m || m.index !== 0) return null;
  const n = Number(m[1]);
  return Number.isSafeInteger(n) ? n : null;
}

/** Seconds since the recording started, or null when the start is unknown. */
export function elapsedOf(start: number | null, nowMs = Date.now()): number | null {
  return start === null ? null : Math.floor(nowMs / 1000) - start;
}

export type ClipWindow = { ok: true; startMs: number; endMs: number } | { ok: false; reason: 'unknown' } | { ok: false; reason: 'short'; waitSec: number };

/** The stretch of the last `windowSec` seconds of a recording `elapsed` seconds long. */
export function clipWindow(elapsed: number | null, windowSec: number): ClipWindow {
  if (elapsed === null || !Number.isFinite(elapsed)) return { ok: false, reason: 'unknown' };
  if (elapsed < windowSec) return { ok: false, reason: 'short', waitSec: windowSec - elapsed };
  const endMs = elapsed * 1000;
  return { ok: true, startMs: Math.max(0, endMs - windowSec * 1000), endMs };
}

/** The label a manual clip's file is named with: the typed one (at most 40 characters) or the window. */
export const clipFileLabel = (label: string, windowSec: number) => label.trim().slice(0, MAX_LABEL) || `${windowSec}s`;

/** "ENREGISTREMENT" clock: h:mm:ss from an hour, else mm:ss. */
export function formatElapsed(sec: number): string {
  const s = Math.max(0, Math.floor(sec));
  const two = (n: number) => String(n).padStart(2, '0');
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${two(m)}:${two(s % 60)}`;
}

/** Bytes under 1024, else KB, MB, GB with one decimal below 10. */
export function formatSize(bytes: number): string {
  const b = Math.max(0, Math.floor(Number.isFinite(bytes) ? bytes : 0));
  if (b < 1024) return `${b} B`;
  const units = ['KB', 'MB', 'GB'];
  let v = b / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

/** "45s" under a minute, else "2 min 5s". */
export function formatDuration(sec: number): string {
  const s = Math.max(0, Math.round(sec));
  return s < 60 ? `${s}s` : `${Math.floor(s / 60)} min ${s % 60}s`;
}

/** "à l’instant", "il y a 3 min", "il y a 2 h", else the day and short month. */
export function relativeTime(at: number, nowMs = Date.now()): string {
  const sec = Math.floor((nowMs - at) / 1000);
  if (sec < 60) return tr('recorder.time.now', 'à l’instant');
  if (sec < 3600) return tr('recorder.time.minutes', 'il y a {{n}} min', { n: Math.floor(sec / 60) });
  if (sec < 86400) return tr('recorder.time.hours', 'il y a {{n}} h', { n: Math.floor(sec / 3600) });
  return formatDate(at, { day: 'numeric', month: 'short' });
}

/** The start toast's summary: frame rate, audio device, webcam, joined by " · ". */
export function captureSummary(fps: number, audio: string | null, webcam: { name: string; position: WebcamPosition } | null): string {
  const parts = [tr('recorder.summary.fps', '{{n}} fps', { n: fps })];
  if (audio !== null) parts.push(tr('recorder.summary.audio', 'audio ({{name}})', { name: audio }));
  if (webcam) parts.push(tr('recorder.summary.webcam', 'webcam ({{name}}, {{position}})', webcam));
  return parts.join(' · ');
}

/** Where the webcam box sits in the 100 × 62 composition diagram. */
export function diagramBox(position: WebcamPosition): { x: number; y: number } {
  return { tl: { x: 4, y: 4 }, tr: { x: 68, y: 4 }, bl: { x: 4, y: 50 }, br: { x: 68, y: 50 } }[position] ?? { x: 68, y: 50 };
}

export const isPosition = (v: unknown): v is WebcamPosition => typeof v === 'string' && (POSITIONS as string[]).includes(v);

// ---- Auto-trigger ----

export type TriggerGame = 'cs2' | 'valorant' | 'rocketleague' | 'minecraft';
export type TriggerKind = 'killstreak' | 'multikill' | 'ace' | 'scoreboard-pic' | 'win-round' | 'achievement';
export type TriggerStatus = 'clipped' | 'queued' | 'skipped-no-capture' | 'skipped-cooldown' | 'skipped-too-early';
export interface TriggerRule { id: string; game: TriggerGame; kind: TriggerKind; threshold: number; windowSec: number; enabled: boolean }

export const DEFAULT_RULES: TriggerRule[] = [
  { id: 'r-cs2-ks', game: 'cs2', kind: 'killstreak', threshold: 4, windowSec: 30, enabled: true },
  { id: 'r-cs2-mk', game: 'cs2', kind: 'multikill', threshold: 3, windowSec: 15, enabled: true },
  { id: 'r-cs2-ace', game: 'cs2', kind: 'ace', threshold: 5, windowSec: 30, enabled: true },
  { id: 'r-val-ks', game: 'valorant', kind: 'killstreak', threshold: 4, windowSec: 30, enabled: true },
  { id: 'r-val-ace', game: 'valorant', kind: 'ace', threshold: 5, windowSec: 30, enabled: true },
  { id: 'r-rl-win', game: 'rocketleague', kind: 'win-round', threshold: 1, windowSec: 30, enabled: false },
  { id: 'r-mc-ach', game: 'minecraft', kind: 'achievement', threshold: 1, windowSec: 30, enabled: false },
  { id: 'r-any-sb', game: 'cs2', kind: 'scoreboard-pic', threshold: 2, windowSec: 60, enabled: false },
];

export const kindLabel = (k: TriggerKind) =>
  ({
    killstreak: tr('recorder.kinds.killstreak', 'Killstreak'),
    multikill: tr('recorder.kinds.multikill', 'Multikill'),
    ace: tr('recorder.kinds.ace', 'Ace'),
    'scoreboard-pic': tr('recorder.kinds.scoreboardPic', 'Pic scoreboard'),
    'win-round': tr('recorder.kinds.winRound', 'Round/but gagné'),
    achievement: tr('recorder.kinds.achievement', 'Achievement'),
  })[k] ?? k;
export const gameLabel = (g: TriggerGame) => ({ cs2: 'CS2', valorant: 'Valorant', minecraft: 'Minecraft', rocketleague: 'Rocket League' })[g] ?? g;
export const statusLabel = (s: TriggerStatus) =>
  ({
    clipped: tr('recorder.status.clipped', 'Clip'),
    queued: tr('recorder.status.queued', 'File'),
    'skipped-no-capture': tr('recorder.status.noCapture', 'Sans capture'),
    'skipped-cooldown': tr('recorder.status.cooldown', 'Cooldown'),
    'skipped-too-early': tr('recorder.status.tooEarly', 'Trop tôt'),
  })[s] ?? s;

/** The label of an automatic highlight: "🤖 Killstreak 4 · CS2". */
export const autoLabel = (r: Pick<TriggerRule, 'game' | 'kind' | 'threshold'>) => `🤖 ${kindLabel(r.kind)} ${r.threshold} · ${gameLabel(r.game)}`;

export const clampThreshold = (v: number) => Math.min(20, Math.max(1, Math.round(Number.isFinite(v) ? v : 1)));
export const clampCooldown = (v: number) => Math.min(120, Math.max(5, Math.round(Number.isFinite(v) ? v : 20)));

/** Why a firing rule would not cut a clip, or 'clip' when it does. */
export function classifyTrigger(o: { capturing: boolean; elapsed: number | null; windowSec: number; lastTriggerAt: number | null; cooldownSec: number; nowMs: number }): 'clip' | 'skipped-no-capture' | 'skipped-too-early' | 'skipped-cooldown' {
  if (!o.capturing) return 'skipped-no-capture';
  if (o.elapsed === null || o.elapsed < o.windowSec) return 'skipped-too-early';
  if (o.lastTriggerAt !== null && o.nowMs - o.lastTriggerAt < o.cooldownSec * 1000) return 'skipped-cooldown';
  return 'clip';
}

/** What the auto-trigger reads of the shell's game statistics. */
export interface GameReadings {
  lastScoreboard: { capturedAt: number; rows: { kills?: number | null }[] } | null;
  rlLastScoreboard: { capturedAt: number; rows: { score?: number | null }[] } | null;
  /** The block-game log's advancement counter, null before any reading. */
  mcAdvancements: number | null;
}
/** What was already looked at: the capture times and the last counter. */
export interface SeenReadings { cs2At: number | null; rlAt: number | null; mcAdvancements: number | null }
export const NOTHING_SEEN: SeenReadings = { cs2At: null, rlAt: null, mcAdvancements: null };

const firstRule = (rules: TriggerRule[], game: TriggerGame, kind: TriggerKind) => rules.find((r) => r.enabled && r.game === game && r.kind === kind) ?? null;
const maxOf = (values: (number | null | undefined)[]) => values.reduce<number>((m, v) => (typeof v === 'number' && Number.isFinite(v) && v > m ? v : m), 0);

/** The rules that new readings fire, each reading looked at once. */
export function firingsOf(seen: SeenReadings, readings: GameReadings, rules: TriggerRule[]): { seen: SeenReadings; fired: TriggerRule[] } {
  const fired: TriggerRule[] = [];
  const next = { ...seen };
  const cs2 = readings.lastScoreboard;
  if (cs2 && cs2.capturedAt !== seen.cs2At) {
    next.cs2At = cs2.capturedAt;
    const kills = maxOf(cs2.rows.map((r) => r.kills));
    for (const kind of ['scoreboard-pic', 'killstreak'] as const) {
      const rule = firstRule(rules, 'cs2', kind);
      if (rule && kills >= rule.threshold) fired.push(rule);
    }
  }
  const rl = readings.rlLastScoreboard;
  if (rl && rl.capturedAt !== seen.rlAt) {
    next.rlAt = rl.capturedAt;
    const rule = firstRule(rules, 'rocketleague', 'win-round');
    if (rule && maxOf(rl.rows.map((r) => r.score)) >= rule.threshold * 200) fired.push(rule);
  }
  const adv = readings.mcAdvancements;
  if (adv !== null && adv !== seen.mcAdvancements) {
    next.mcAdvancements = adv;
    const rule = firstRule(rules, 'minecraft', 'achievement');
    if (rule && seen.mcAdvancements !== null && adv > seen.mcAdvancements) fired.push(rule);
  }
  return { seen: next, fired };
}

// ---- Voice-driven avatar ----

export type AvatarTemplate = 'simpson' | 'pixel' | 'anime' | 'cartoon' | 'pirate';
export const TEMPLATES: AvatarTemplate[] = ['simpson', 'pixel', 'anime', 'cartoon', 'pirate'];
export interface Palette { background: string; skin: string; hair: string; mouth: string; eye: string; accent: string }
const palette = (background: string, skin: string, hair: string, mouth: string, eye: string, accent: string): Palette => ({ background, skin, hair, mouth, eye, accent });
export const PALETTES: Record<AvatarTemplate, Palette> = {
  simpson: palette('#fde047', '#fde047', '#1f2937', '#0f172a', '#ffffff', '#f59e0b'),
  pixel: palette('#0f172a', '#22d3ee', '#a78bfa', '#fb7185', '#fef08a', '#22d3ee'),
  anime: palette('#fce7f3', '#fef3c7', '#7c3aed', '#f43f5e', '#0ea5e9', '#ec4899'),
  cartoon: palette('#e0f2fe', '#fed7aa', '#a16207', '#dc2626', '#ffffff', '#fb923c'),
  pirate: palette('#0c4a6e', '#fcd9b4', '#0f172a', '#7f1d1d', '#ffffff', '#dc2626'),
};
export const isTemplate = (v: unknown): v is AvatarTemplate => typeof v === 'string' && (TEMPLATES as string[]).includes(v);
export const clampGain = (v: number) => Math.min(3, Math.max(0.1, Number.isFinite(v) ? v : 1));

/** The voice level of one analyser frame: the mean of bins 1 to min(n, 40) − 1, scaled by the gain. */
export function amplitudeOf(bins: ArrayLike<number>, gain: number): number {
  const end = Math.min(bins.length, 40);
  if (end <= 1) return 0;
  let sum = 0;
  for (let i = 1; i < end; i++) sum += bins[i];
  return Math.min(1, (sum / (end - 1) / 255) * 2.2 * gain);
}

/** The mouth's opening follows the level with some lag. */
export const nextMouth = (previous: number, amplitude: number) => 0.55 * previous + 0.45 * amplitude;

export const BLINK_MS = 140;
/** Milliseconds until the next blink: 2–5 s after the start, then 3–6.5 s. */
export const nextBlinkDelay = (first: boolean, random = Math.random()) => (first ? 2000 + 3000 * random : 3000 + 3500 * random);

export const WANDER_STEP = 0.013;
export const eyeWander = (phase: number) => ({ dx: Math.sin(phase) * 1.5, dy: Math.cos(0.7 * phase) * 1.2 });

/** The face's geometry in a w × h canvas. */
export function faceLayout(w: number, h: number, mouth: number) {
  const size = Math.min(w, h);
  const head = { cx: w / 2, cy: h / 2 + 4, w: 0.72 * size, h: 0.82 * size };
  return {
    head,
    eyes: { dx: 0.22 * head.w, y: head.cy - 0.18 * head.h },
    mouthHalfHeight: 4 + 18 * mouth,
  };
}

/** The pixel template's teeth. */
export const teethOf = (mouth: number) => 4 + Math.round(3 * mouth);
