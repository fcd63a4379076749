// The video editor's project and the plain rules of its timeline: tracks and
// segments, cuts at the playhead, ripple delete, trims and moves, transitions,
// titles and stickers, and the project's length after each change.
import { clamp } from '../../shell/stores/persist';
import { localId } from '../../shell/localId';

export { localId };

export type TrackKind = 'video' | 'audio' | 'subtitle' | 'overlay';
export type TransitionKind =
  | 'cut' | 'crossfade' | 'fade-in' | 'fade-out' | 'wipe-left' | 'wipe-right'
  | 'dip-to-black' | 'dip-to-white' | 'push' | 'slide' | 'zoom';
export type EffectKind = 'grayscale' | 'sepia' | 'cool' | 'warm' | 'vintage' | 'cinematic';
export type TitlePreset = 'hero' | 'sub' | 'lower-third' | 'credits';

export interface TitleOverlay { kind: 'title'; preset: TitlePreset; text: string; color: string; animIn: string; animOut: string }
export interface StickerOverlay { kind: 'sticker'; glyph: string; xPct: number; yPct: number; scale: number }
export type Overlay = TitleOverlay | StickerOverlay;

export interface Segment {
  id: string;
  sourceVideoId: string | null;
  startInTrackSec: number;
  srcStartSec: number;
  durationSec: number;
  gain: number;
  text: string;
  transitionIn: TransitionKind;
  transitionOut: TransitionKind;
  transitionInSec: number;
  transitionOutSec: number;
  effects: EffectKind[];
  overlay: Overlay | null;
}

export interface Track { id: string; kind: TrackKind; name: string; muted: boolean; locked: boolean; gain: number; pan: number; segments: Segment[] }

export interface Project {
  id: string;
  name: string;
  durationSec: number;
  tracks: Track[];
  zoomPxPerSec: number;
  selectedSegmentId: string | null;
  masterGain: number;
}

export const MIN_SEGMENT_SEC = 0.5;
export const MAX_SEGMENT_TEXT = 300;
/** How close to a segment's edge the playhead may be and still cut it. */
export const SPLIT_MARGIN_SEC = 0.25;
export const MIN_PROJECT_SEC = 30;
export const ZOOM = { min: 10, max: 200, initial: 30 };

export const TRACK_KINDS: Record<TrackKind, { label: string; glyph: string; accent: string; prefix: string }> = {
  video: { label: 'Vidéo', glyph: '🎞', accent: 'var(--color-acid)', prefix: 'V' },
  audio: { label: 'Audio', glyph: '🔊', accent: '#34d399', prefix: 'A' },
  subtitle: { label: 'Sous-titres', glyph: '💬', accent: '#a78bfa', prefix: 'Sub' },
  overlay: { label: 'Overlay', glyph: '✨', accent: '#f59e0b', prefix: 'Ov' },
};

export const TRANSITIONS: { id: TransitionKind; label: string; glyph: string }[] = [
  { id: 'cut', label: 'Coupe nette', glyph: '│' },
  { id: 'crossfade', label: 'Cross-fade', glyph: '⇌' },
  { id: 'fade-in', label: 'Fade In', glyph: '◐' },
  { id: 'fade-out', label: 'Fade Out', glyph: '◑' },
  { id: 'wipe-left', label: 'Wipe ←', glyph: '◀' },
  { id: 'wipe-right', label: 'Wipe →', glyph: '▶' },
  { id: 'dip-to-black', label: 'Dip to Black', glyph: '●' },
  { id: 'dip-to-white', label: 'Dip to White', glyph: '○' },
  { id: 'push', label: 'Push', glyph: '↪' },
  { id: 'slide', label: 'Slide', glyph: '⇆' },
  { id: 'zoom', label: 'Zoom', glyph: '◇' },
];

export const EFFECTS: Record<EffectKind, string> = {
  grayscale: 'grayscale(1)',
  sepia: 'sepia(0.85)',
  cool: 'hue-rotate(190deg) saturate(1.1)',
  warm: 'hue-rotate(-15deg) saturate(1.2) brightness(1.05)',
  vintage: 'sepia(0.4) contrast(0.95) saturate(0.9)',
  cinematic: 'contrast(1.15) saturate(1.1) brightness(0.95)',
};

export const TITLE_PRESETS: Record<TitlePreset, { label: string; font: string; weight: number; sizePx: number; color: string; durationSec: number; hint: string }> = {
  hero: { label: 'Hero', font: 'Fraunces, serif', weight: 700, sizePx: 48, color: '#ffffff', durationSec: 4, hint: 'Titre principal grand format' },
  sub: { label: 'Sub', font: 'Geist, sans-serif', weight: 500, sizePx: 24, color: '#e5e7eb', durationSec: 3, hint: 'Sous-titre / chapitrage' },
  'lower-third': { label: 'Lower Third', font: 'Geist, sans-serif', weight: 600, sizePx: 20, color: '#fef3c7', durationSec: 5, hint: 'Bandeau bas (nom/rôle)' },
  credits: { label: 'Crédits', font: '"Geist Mono", monospace', weight: 400, sizePx: 16, color: '#cbd5e1', durationSec: 6, hint: 'Crédits défilants' },
};

export const STICKERS: { glyph: string; label: string }[] = [
  { glyph: '⭐', label: 'Étoile' }, { glyph: '🔥', label: 'Feu' }, { glyph: '💯', label: '100' }, { glyph: '👀', label: 'Yeux' },
  { glyph: '🎯', label: 'Cible' }, { glyph: '⚡', label: 'Éclair' }, { glyph: '💥', label: 'Boom' }, { glyph: '🏆', label: 'Trophée' },
  { glyph: '✨', label: 'Sparkles' }, { glyph: '🚀', label: 'Fusée' }, { glyph: '❤️', label: 'Cœur' }, { glyph: '🎮', label: 'Manette' },
];
export const STICKER_SEC = 4;

export function newTrack(kind: TrackKind, tracks: Track[]): Track {
  const rank = tracks.filter((t) => t.kind === kind).length + 1;
  return { id: localId('tr'), kind, name: `${TRACK_KINDS[kind].prefix}${rank}`, muted: false, locked: false, gain: 1, pan: 0, segments: [] };
}

export function newProject(): Project {
  const tracks: Track[] = [];
  for (const kind of ['video', 'audio', 'subtitle', 'overlay'] as TrackKind[]) tracks.push(newTrack(kind, tracks));
  // The first subtitle track is plain "Sub"; later ones carry their rank.
  tracks[2].name = 'Sub';
  return { id: localId('proj'), name: 'Nouveau projet', durationSec: 60, tracks, zoomPxPerSec: ZOOM.initial, selectedSegmentId: null, masterGain: 1 };
}

export const segmentEnd = (s: Segment) => s.startInTrackSec + s.durationSec;

/** A segment with every bound applied: length, gain, text and transitions
 *  no longer than half the segment. */
export function normaliseSegment(s: Segment): Segment {
  const durationSec = Math.max(MIN_SEGMENT_SEC, Number.isFinite(s.durationSec) ? s.durationSec : MIN_SEGMENT_SEC);
  const half = durationSec / 2;
  return {
    ...s,
    startInTrackSec: Math.max(0, Number.isFinite(s.startInTrackSec) ? s.startInTrackSec : 0),
    srcStartSec: Math.max(0, Number.isFinite(s.srcStartSec) ? s.srcStartSec : 0),
    durationSec,
    gain: clamp(s.gain, 0, 2),
    text: Array.from(s.text ?? '').slice(0, MAX_SEGMENT_TEXT).join(''),
    transitionInSec: clamp(s.transitionInSec, 0, half),
    transitionOutSec: clamp(s.transitionOutSec, 0, half),
  };
}

export function makeSegment(init: Partial<Segment> = {}): Segment {
  return normaliseSegment({
    id: localId('sg'),
    sourceVideoId: null,
    startInTrackSec: 0,
    srcStartSec: 0,
    durationSec: 5,
    gain: 1,
    text: '',
    transitionIn: 'cut',
    transitionOut: 'cut',
    transitionInSec: 0,
    transitionOutSec: 0,
    effects: [],
    overlay: null,
    ...init,
  });
}

/** The project's length: the last segment end, at least 30 s, up to the next whole second. */
export function projectDuration(tracks: Track[]): number {
  let end = MIN_PROJECT_SEC;
  for (const t of tracks) for (const s of t.segments) end = Math.max(end, segmentEnd(s));
  return Math.ceil(end - 1e-9);
}

const mapSegment = (p: Project, id: string, f: (s: Segment, t: Track) => Segment): Project => ({
  ...p,
  tracks: p.tracks.map((t) => (t.locked || !t.segments.some((s) => s.id === id) ? t : { ...t, segments: t.segments.map((s) => (s.id === id ? normaliseSegment(f(s, t)) : s)) })),
});

export const findSegment = (p: Project, id: string | null): { track: Track; segment: Segment } | null => {
  if (!id) return null;
  for (const track of p.tracks) {
    const segment = track.segments.find((s) => s.id === id);
    if (segment) return { track, segment };
  }
  return null;
};

/** Cuts every segment of the unlocked tracks that the playhead crosses well
 *  inside its edges; answers the number of cuts. */
export function splitAt(p: Project, t: number): { project: Project; cuts: number } {
  let cuts = 0;
  const tracks = p.tracks.map((track) => {
    if (track.locked) return track;
    const segments = track.segments.flatMap((s) => {
      if (!(s.startInTrackSec + SPLIT_MARGIN_SEC < t && t < segmentEnd(s) - SPLIT_MARGIN_SEC)) return [s];
      cuts++;
      const left = normaliseSegment({ ...s, durationSec: t - s.startInTrackSec, transitionOut: 'cut', transitionOutSec: 0 });
      const right = normaliseSegment({
        ...s,
        id: localId('sg'),
        startInTrackSec: t,
        srcStartSec: s.srcStartSec + (t - s.startInTrackSec),
        durationSec: segmentEnd(s) - t,
        transitionIn: 'cut',
        transitionInSec: 0,
        effects: [...s.effects],
        overlay: s.overlay ? { ...s.overlay } : null,
      });
      return [left, right];
    });
    return { ...track, segments };
  });
  return { project: { ...p, tracks }, cuts };
}

/** Removes a segment and closes the gap it leaves on its track; a locked
 *  track keeps everything. */
export function rippleDelete(p: Project, id: string): { project: Project; removed: boolean } {
  const found = findSegment(p, id);
  if (!found || found.track.locked) return { project: p, removed: false };
  const { start, length } = { start: found.segment.startInTrackSec, length: found.segment.durationSec };
  const tracks = p.tracks.map((t) =>
    t.id !== found.track.id
      ? t
      : {
          ...t,
          segments: t.segments
            .filter((s) => s.id !== id)
            .map((s) => (s.startInTrackSec >= start ? { ...s, startInTrackSec: Math.max(0, s.startInTrackSec - length) } : s)),
        },
  );
  return { project: { ...p, tracks, selectedSegmentId: null }, removed: true };
}

/** Moves a segment's start to `newStart`, keeping its end: the source
 *  advances by the same shift. */
export const trimStart = (p: Project, id: string, newStart: number): Project =>
  mapSegment(p, id, (s) => {
    const end = segmentEnd(s);
    const start = clamp(newStart, 0, Math.max(0, end - MIN_SEGMENT_SEC));
    const shift = start - s.startInTrackSec;
    return { ...s, startInTrackSec: start, durationSec: Math.max(MIN_SEGMENT_SEC, s.durationSec - shift), srcStartSec: Math.max(0, s.srcStartSec + shift) };
  });

export const trimEnd = (p: Project, id: string, duration: number): Project => mapSegment(p, id, (s) => ({ ...s, durationSec: Math.max(MIN_SEGMENT_SEC, duration) }));

export const moveTo = (p: Project, id: string, newStart: number): Project => mapSegment(p, id, (s) => ({ ...s, startInTrackSec: Math.max(0, newStart) }));

/** A segment edit that does not depend on the track's lock (gain, text, transitions). */
export const editSegment = (p: Project, id: string, f: (s: Segment) => Segment): Project => ({
  ...p,
  tracks: p.tracks.map((t) => ({ ...t, segments: t.segments.map((s) => (s.id === id ? normaliseSegment(f(s)) : s)) })),
});

/** A video of the library appended to a video track: at most 30 s, cross-faded in and out. */
export function librarySegment(track: Track, video: { id: string; durationSec: number }): Segment {
  const start = track.segments.reduce((end, s) => Math.max(end, segmentEnd(s)), 0);
  return makeSegment({
    sourceVideoId: video.id,
    startInTrackSec: start,
    durationSec: Math.min(Math.max(MIN_SEGMENT_SEC, video.durationSec || MIN_SEGMENT_SEC), 30),
    transitionIn: 'crossfade',
    transitionOut: 'crossfade',
    transitionInSec: 1,
    transitionOutSec: 1,
  });
}

/** The ruler's step in seconds for a zoom. */
export const rulerStep = (zoomPxPerSec: number) => (zoomPxPerSec < 30 ? 10 : zoomPxPerSec < 80 ? 5 : 1);

/** m:ss, or h:mm:ss from one hour. */
export function formatTime(sec: number): string {
  const total = Math.max(0, Math.floor(sec));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${s}` : `${m}:${s}`;
}

export const cloneProject = (p: Project): Project => JSON.parse(JSON.stringify(p)) as Project;
