// The video editor's state: the project (kept on this computer), undo and
// redo, the voice-over being recorded and the simulated export job.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { clamp, persisted } from '../../shell/stores/persist';
import { cancelJob, startJob, tickJob, type ExportConfig, type ExportJob } from './exportJob';
import {
  cloneProject, editSegment, findSegment, localId, makeSegment, moveTo, newProject, newTrack, normaliseSegment, projectDuration,
  rippleDelete, splitAt, STICKER_SEC, TITLE_PRESETS, trimEnd, trimStart, ZOOM,
  type EffectKind, type Overlay, type Project, type Segment, type TitlePreset, type TrackKind, type TransitionKind,
} from './timeline';

export const EDITOR_KEY = 'qu3nzo.video-editor.v1';
export const MAX_UNDO = 20;
export const VOICE_TICK_SEC = 0.25;

export interface VoiceOver {
  id: string;
  targetTrackId: string;
  insertAtSec: number;
  startedAt: number;
  durationSec: number;
  status: 'recording' | 'done' | 'cancelled';
  segmentId: string | null;
}

/** Why a voice-over could not start, or null when it did. */
export type VoiceOverRefusal = { reason: 'busy' } | { reason: 'no-track' } | { reason: 'locked'; name: string } | null;

interface EditorState {
  project: Project;
  seeded: boolean;
  undoStack: Project[];
  redoStack: Project[];
  exportJob: ExportJob | null;
  voiceOver: VoiceOver | null;
  voiceOverHistory: VoiceOver[];
  actions: {
    renameProject(name: string): void;
    setZoom(pxPerSec: number): void;
    selectSegment(id: string | null): void;
    addTrack(kind: TrackKind): void;
    removeTrack(id: string): void;
    toggleTrackMuted(id: string): void;
    toggleTrackLocked(id: string): void;
    renameTrack(id: string, name: string): void;
    setTrackGain(id: string, gain: number): void;
    setTrackPan(id: string, pan: number): void;
    setMasterGain(gain: number): void;
    startVoiceOver(trackId: string, atSec: number, now?: number): VoiceOverRefusal;
    tickVoiceOver(): void;
    stopVoiceOver(): Segment | null;
    cancelVoiceOver(): void;
    addSegment(trackId: string, segment: Partial<Segment>): Segment | null;
    removeSegment(id: string): void;
    trimSegment(id: string, durationSec: number): void;
    trimSegmentStart(id: string, newStart: number): void;
    moveSegment(id: string, newStart: number): void;
    setSegmentGain(id: string, gain: number): void;
    setSegmentText(id: string, text: string): void;
    toggleSegmentEffect(id: string, effect: EffectKind): void;
    clearSegmentEffects(id: string): void;
    addTitleSegment(trackId: string, atSec: number, text: string, preset: TitlePreset): Segment | null;
    addStickerSegment(trackId: string, atSec: number, glyph: string): Segment | null;
    updateOverlay(id: string, patch: Partial<Overlay>): void;
    setSegmentTransition(id: string, side: 'in' | 'out', kind: TransitionKind, seconds: number): void;
    /** Cuts at `t` on every unlocked track; answers the number of cuts. */
    splitAtPlayhead(t: number): number;
    /** Answers false when nothing was removed (unknown segment, locked track). */
    rippleDeleteSegment(id: string): boolean;
    undo(): void;
    redo(): void;
    startExport(config: ExportConfig, now?: number): void;
    tickExport(rand?: () => number, now?: number): void;
    cancelExport(now?: number): void;
    seedDemo(): void;
    reset(): void;
  };
}

const fresh = () => ({ project: newProject(), seeded: false, undoStack: [] as Project[], redoStack: [] as Project[], exportJob: null, voiceOver: null, voiceOverHistory: [] as VoiceOver[] });

export const useVideoEditorStore = create<EditorState>()(
  persist(
    (set, get) => {
      /** A structural change: the previous project goes on the undo stack, redo
       *  is cleared and the length is measured again. Nothing is recorded when
       *  the change left the project as it was. */
      const structural = (change: (p: Project) => Project) => {
        const before = get().project;
        const after = change(before);
        if (after === before) return;
        set((s) => ({
          project: { ...after, durationSec: projectDuration(after.tracks) },
          undoStack: [...s.undoStack, cloneProject(before)].slice(-MAX_UNDO),
          redoStack: [],
        }));
      };
      /** A light change (gain, pan, text, transition, mute, lock, zoom,
       *  selection): no undo step. */
      const light = (change: (p: Project) => Project) => set((s) => ({ project: change(s.project) }));
      const onTrack = (p: Project, id: string, f: (t: Project['tracks'][number]) => Project['tracks'][number]) => ({ ...p, tracks: p.tracks.map((t) => (t.id === id ? f(t) : t)) });
      const insert = (trackId: string, init: Partial<Segment>): Segment | null => {
        const track = get().project.tracks.find((t) => t.id === trackId);
        if (!track || track.locked) return null;
        const segment = makeSegment(init);
        structural((p) => onTrack(p, trackId, (t) => ({ ...t, segments: [...t.segments, segment] })));
        return segment;
      };
      const changed = (p: Project, next: Project) => (JSON.stringify(p.tracks) === JSON.stringify(next.tracks) ? p : next);

      return {
        ...fresh(),
        actions: {
          renameProject: (name) => {
            const trimmed = name.trim();
            if (trimmed && trimmed !== get().project.name) structural((p) => ({ ...p, name: trimmed }));
          },
          setZoom: (px) => light((p) => ({ ...p, zoomPxPerSec: clamp(px, ZOOM.min, ZOOM.max) })),
          selectSegment: (id) => light((p) => ({ ...p, selectedSegmentId: id })),
          addTrack: (kind) => structural((p) => ({ ...p, tracks: [...p.tracks, newTrack(kind, p.tracks)] })),
          removeTrack: (id) =>
            structural((p) => {
              const track = p.tracks.find((t) => t.id === id);
              if (!track) return p;
              const selectedHere = track.segments.some((s) => s.id === p.selectedSegmentId);
              return { ...p, tracks: p.tracks.filter((t) => t.id !== id), selectedSegmentId: selectedHere ? null : p.selectedSegmentId };
            }),
          toggleTrackMuted: (id) => light((p) => onTrack(p, id, (t) => ({ ...t, muted: !t.muted }))),
          toggleTrackLocked: (id) => light((p) => onTrack(p, id, (t) => ({ ...t, locked: !t.locked }))),
          renameTrack: (id, name) => {
            const trimmed = name.trim();
            if (trimmed) structural((p) => onTrack(p, id, (t) => ({ ...t, name: trimmed })));
          },
          setTrackGain: (id, gain) => light((p) => onTrack(p, id, (t) => ({ ...t, gain: clamp(gain, 0, 2) }))),
          setTrackPan: (id, pan) => light((p) => onTrack(p, id, (t) => ({ ...t, pan: clamp(pan, -1, 1) }))),
          setMasterGain: (gain) => light((p) => ({ ...p, masterGain: clamp(gain, 0, 2) })),

          startVoiceOver: (trackId, atSec, now = Date.now()) => {
            if (get().voiceOver?.status === 'recording') return { reason: 'busy' };
            const track = get().project.tracks.find((t) => t.id === trackId && t.kind === 'audio');
            if (!track) return { reason: 'no-track' };
            if (track.locked) return { reason: 'locked', name: track.name };
            set({ voiceOver: { id: localId('vo', 4, now), targetTrackId: trackId, insertAtSec: Math.max(0, atSec), startedAt: now, durationSec: 0, status: 'recording', segmentId: null } });
            return null;
          },
          tickVoiceOver: () =>
            set((s) => (s.voiceOver?.status === 'recording' ? { voiceOver: { ...s.voiceOver, durationSec: s.voiceOver.durationSec + VOICE_TICK_SEC } } : {})),
          stopVoiceOver: () => {
            const vo = get().voiceOver;
            if (!vo || vo.status !== 'recording') return null;
            const segment = insert(vo.targetTrackId, {
              startInTrackSec: vo.insertAtSec,
              durationSec: Math.max(0.5, vo.durationSec),
              transitionIn: 'fade-in',
              transitionOut: 'fade-out',
              transitionInSec: 0.1,
              transitionOutSec: 0.1,
            });
            const done: VoiceOver = { ...vo, status: segment ? 'done' : 'cancelled', segmentId: segment?.id ?? null };
            set((s) => ({ voiceOver: null, voiceOverHistory: [done, ...s.voiceOverHistory].slice(0, 50) }));
            if (segment) light((p) => ({ ...p, selectedSegmentId: segment.id }));
            return segment;
          },
          cancelVoiceOver: () => {
            const vo = get().voiceOver;
            if (!vo || vo.status !== 'recording') return;
            set((s) => ({ voiceOver: null, voiceOverHistory: [{ ...vo, status: 'cancelled' as const }, ...s.voiceOverHistory].slice(0, 50) }));
          },

          addSegment: (trackId, segment) => insert(trackId, segment),
          removeSegment: (id) =>
            structural((p) => {
              const found = findSegment(p, id);
              if (!found || found.track.locked) return p;
              return { ...onTrack(p, found.track.id, (t) => ({ ...t, segments: t.segments.filter((s) => s.id !== id) })), selectedSegmentId: p.selectedSegmentId === id ? null : p.selectedSegmentId };
            }),
          trimSegment: (id, duration) => structural((p) => changed(p, trimEnd(p, id, duration))),
          trimSegmentStart: (id, newStart) => structural((p) => changed(p, trimStart(p, id, newStart))),
          moveSegment: (id, newStart) => structural((p) => changed(p, moveTo(p, id, newStart))),
          setSegmentGain: (id, gain) => light((p) => editSegment(p, id, (s) => ({ ...s, gain }))),
          setSegmentText: (id, text) => light((p) => editSegment(p, id, (s) => ({ ...s, text }))),
          toggleSegmentEffect: (id, effect) =>
            structural((p) => changed(p, editSegment(p, id, (s) => ({ ...s, effects: s.effects.includes(effect) ? s.effects.filter((e) => e !== effect) : [...s.effects, effect] })))),
          clearSegmentEffects: (id) => structural((p) => changed(p, editSegment(p, id, (s) => ({ ...s, effects: [] })))),
          addTitleSegment: (trackId, atSec, text, preset) => {
            const spec = TITLE_PRESETS[preset];
            return insert(trackId, {
              startInTrackSec: atSec,
              durationSec: spec.durationSec,
              overlay: { kind: 'title', preset, text, color: spec.color, animIn: 'fade', animOut: 'fade' },
            });
          },
          addStickerSegment: (trackId, atSec, glyph) =>
            insert(trackId, { startInTrackSec: atSec, durationSec: STICKER_SEC, overlay: { kind: 'sticker', glyph, xPct: 50, yPct: 50, scale: 1 } }),
          updateOverlay: (id, patch) =>
            structural((p) =>
              changed(
                p,
                editSegment(p, id, (s) => {
                  if (!s.overlay) return s;
                  const next = { ...s.overlay, ...patch, kind: s.overlay.kind } as Overlay;
                  if (next.kind === 'sticker') {
                    next.xPct = clamp(next.xPct, 0, 100);
                    next.yPct = clamp(next.yPct, 0, 100);
                    next.scale = clamp(next.scale, 0.25, 3);
                  }
                  return { ...s, overlay: next };
                }),
              ),
            ),
          setSegmentTransition: (id, side, kind, seconds) =>
            light((p) => editSegment(p, id, (s) => (side === 'in' ? { ...s, transitionIn: kind, transitionInSec: seconds } : { ...s, transitionOut: kind, transitionOutSec: seconds }))),

          splitAtPlayhead: (t) => {
            const { project, cuts } = splitAt(get().project, t);
            if (cuts > 0) structural(() => project);
            return cuts;
          },
          rippleDeleteSegment: (id) => {
            const { project, removed } = rippleDelete(get().project, id);
            if (removed) structural(() => project);
            return removed;
          },
          undo: () => {
            const { undoStack, project } = get();
            const previous = undoStack[undoStack.length - 1];
            if (!previous) return;
            set((s) => ({ project: previous, undoStack: s.undoStack.slice(0, -1), redoStack: [...s.redoStack, cloneProject(project)].slice(-MAX_UNDO) }));
          },
          redo: () => {
            const { redoStack, project } = get();
            const next = redoStack[redoStack.length - 1];
            if (!next) return;
            set((s) => ({ project: next, redoStack: s.redoStack.slice(0, -1), undoStack: [...s.undoStack, cloneProject(project)].slice(-MAX_UNDO) }));
          },

          startExport: (config, now = Date.now()) => {
            if (get().exportJob?.status === 'rendering') return;
            set({ exportJob: startJob(config, get().project.name, now) });
          },
          tickExport: (rand = Math.random, now = Date.now()) =>
            set((s) => (s.exportJob ? { exportJob: tickJob(s.exportJob, s.project.name, s.project.durationSec, rand, now) } : {})),
          cancelExport: (now = Date.now()) => set((s) => (s.exportJob ? { exportJob: cancelJob(s.exportJob, now) } : {})),

          seedDemo: () => {
            const project = newProject();
            const [video, audio, subtitle, overlay] = project.tracks;
            video.segments = [
              makeSegment({ startInTrackSec: 0, durationSec: 12, transitionOut: 'crossfade', transitionOutSec: 1 }),
              makeSegment({ startInTrackSec: 12, durationSec: 18, transitionIn: 'crossfade', transitionInSec: 1, effects: ['cinematic'] }),
            ];
            audio.segments = [makeSegment({ startInTrackSec: 0, durationSec: 30, gain: 0.8 })];
            subtitle.segments = [makeSegment({ startInTrackSec: 2, durationSec: 4, text: 'Bienvenue dans Qu3nzo' })];
            overlay.segments = [makeSegment({ startInTrackSec: 0, durationSec: 4, overlay: { kind: 'title', preset: 'hero', text: 'Qu3nzo', color: '#ffffff', animIn: 'fade', animOut: 'fade' } })];
            set({ project: { ...project, name: 'Démo', durationSec: projectDuration(project.tracks) }, seeded: true, undoStack: [], redoStack: [] });
          },
          reset: () => set(fresh()),
        },
      };
    },
    persisted<EditorState, { project: Project; seeded: boolean }>(EDITOR_KEY, 1, (s) => ({ project: s.project, seeded: s.seeded }), {
      // A stored project with a damaged shape is replaced by a new one.
      merge: (stored, current) => {
        const s = (stored ?? {}) as Partial<{ project: Project; seeded: boolean }>;
        const p = s.project;
        const valid = !!p && typeof p === 'object' && Array.isArray(p.tracks) && p.tracks.every((t) => t && Array.isArray(t.segments));
        if (!valid) return current;
        const project: Project = {
          ...newProject(),
          ...p,
          zoomPxPerSec: clamp(Number(p.zoomPxPerSec), ZOOM.min, ZOOM.max),
          masterGain: clamp(Number(p.masterGain ?? 1), 0, 2),
          tracks: p.tracks.map((t) => ({ ...t, segments: t.segments.map((seg) => normaliseSegment(seg)) })),
        };
        return { ...current, project, seeded: s.seeded === true };
      },
    }),
  ),
);
