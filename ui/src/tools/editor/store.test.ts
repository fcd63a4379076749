import { beforeEach, describe, expect, it } from 'vitest';
import { commandLine, defaultExportConfig, videoEncoder, type ExportConfig } from './exportJob';
import { EDITOR_KEY, MAX_UNDO, useVideoEditorStore } from './store';
import { formatTime, projectDuration, rulerStep, type Segment } from './timeline';

const state = () => useVideoEditorStore.getState();
const act = () => state().actions;
const track = (kind: string) => state().project.tracks.find((t) => t.kind === kind)!;
const segs = (kind: string) => track(kind).segments.map((s) => [s.startInTrackSec, s.durationSec, s.srcStartSec]);
const put = (kind: string, init: Partial<Segment>) => act().addSegment(track(kind).id, init)!;

beforeEach(() => {
  localStorage.clear();
  act().reset();
});

describe('a new project', () => {
  it('has four empty tracks and new tracks are named by kind and rank', () => {
    expect(state().project.tracks.map((t) => [t.kind, t.name])).toEqual([['video', 'V1'], ['audio', 'A1'], ['subtitle', 'Sub'], ['overlay', 'Ov1']]);
    expect(state().project.durationSec).toBe(60);
    act().addTrack('video');
    act().addTrack('subtitle');
    expect(state().project.tracks.slice(4).map((t) => t.name)).toEqual(['V2', 'Sub2']);
  });
});

describe('split at the playhead', () => {
  it.each([
    // [start, duration, playhead, cuts]
    [0, 10, 5, 1],
    [0, 10, 0.2, 0], // 0.2 s from the left edge
    [0, 10, 9.8, 0], // 0.2 s from the right edge
    [0, 10, 0.26, 1],
    [4, 2, 3, 0], // before the segment
  ])('segment at %s for %s s cut at %s → %s cut(s)', (start, duration, t, cuts) => {
    put('video', { startInTrackSec: start, durationSec: duration });
    expect(act().splitAtPlayhead(t)).toBe(cuts);
    expect(track('video').segments).toHaveLength(1 + cuts);
  });

  it('gives the right part the source offset and cut transitions, skipping locked tracks', () => {
    put('video', { startInTrackSec: 2, durationSec: 10, srcStartSec: 1, transitionIn: 'crossfade', transitionInSec: 1, transitionOut: 'fade-out', transitionOutSec: 2 });
    put('audio', { startInTrackSec: 0, durationSec: 20 });
    act().toggleTrackLocked(track('audio').id);
    expect(act().splitAtPlayhead(5)).toBe(1);
    expect(segs('video')).toEqual([[2, 3, 1], [5, 7, 4]]);
    const [left, right] = track('video').segments;
    expect([left.transitionIn, left.transitionOut, left.transitionOutSec]).toEqual(['crossfade', 'cut', 0]);
    expect([right.transitionIn, right.transitionInSec, right.transitionOut, right.transitionOutSec]).toEqual(['cut', 0, 'fade-out', 2]);
    expect(right.id).not.toBe(left.id);
    expect(segs('audio')).toEqual([[0, 20, 0]]);
  });
});

describe('ripple delete', () => {
  it('closes the gap on the segment track only and clears the selection', () => {
    const a = put('video', { startInTrackSec: 0, durationSec: 5 });
    const b = put('video', { startInTrackSec: 5, durationSec: 4 });
    put('video', { startInTrackSec: 9, durationSec: 3 });
    put('audio', { startInTrackSec: 9, durationSec: 3 });
    act().selectSegment(b.id);
    expect(act().rippleDeleteSegment(b.id)).toBe(true);
    expect(segs('video')).toEqual([[0, 5, 0], [5, 3, 0]]);
    expect(segs('audio')).toEqual([[9, 3, 0]]);
    expect(state().project.selectedSegmentId).toBeNull();
    expect(act().rippleDeleteSegment(a.id)).toBe(true);
    expect(segs('video')).toEqual([[0, 3, 0]]);
  });
  it('removes nothing on a locked track', () => {
    const a = put('video', { startInTrackSec: 0, durationSec: 5 });
    act().toggleTrackLocked(track('video').id);
    const undo = state().undoStack.length;
    expect(act().rippleDeleteSegment(a.id)).toBe(false);
    expect(segs('video')).toEqual([[0, 5, 0]]);
    expect(state().undoStack).toHaveLength(undo);
  });
});

describe('trims and moves', () => {
  it.each([
    // [new start, expected start, duration, source start]
    [3, 3, 9, 2],
    [-4, 0, 12, 0], // clamped to 0; the source cannot go below 0
    [20, 11.5, 0.5, 10.5], // at most the end less 0.5 s
  ])('trimming the start of a segment at 2 s (source 1 s, 10 s long) to %s', (to, start, duration, src) => {
    const s = put('video', { startInTrackSec: 2, srcStartSec: 1, durationSec: 10 });
    act().trimSegmentStart(s.id, to);
    expect(segs('video')).toEqual([[start, duration, src]]);
  });
  it('keeps at least half a second, never starts before 0 and leaves locked tracks alone', () => {
    const s = put('video', { startInTrackSec: 4, durationSec: 10 });
    act().trimSegment(s.id, 0.1);
    act().moveSegment(s.id, -3);
    expect(segs('video')).toEqual([[0, 0.5, 0]]);
    act().toggleTrackLocked(track('video').id);
    act().moveSegment(s.id, 8);
    act().trimSegment(s.id, 8);
    expect(segs('video')).toEqual([[0, 0.5, 0]]);
  });
  it('measures the project again: at least 30 s, rounded up', () => {
    const s = put('video', { startInTrackSec: 0, durationSec: 10 });
    expect(state().project.durationSec).toBe(30);
    act().moveSegment(s.id, 41.2);
    expect(state().project.durationSec).toBe(52);
    expect(projectDuration([])).toBe(30);
  });
});

describe('transitions and overlays', () => {
  it('stores a 10 s transition on a 6 s segment as 3 s, without an undo step', () => {
    const s = put('video', { durationSec: 6 });
    const undo = state().undoStack.length;
    act().setSegmentTransition(s.id, 'in', 'dip-to-black', 10);
    const got = track('video').segments[0];
    expect([got.transitionIn, got.transitionInSec]).toEqual(['dip-to-black', 3]);
    expect(state().undoStack).toHaveLength(undo);
  });
  it('puts titles for their preset length and stickers for 4 s, stickers kept in bounds', () => {
    const ov = track('overlay').id;
    const title = act().addTitleSegment(ov, 7, 'Salut', 'lower-third')!;
    const sticker = act().addStickerSegment(ov, 2, '🔥')!;
    expect([title.startInTrackSec, title.durationSec, title.overlay]).toEqual([7, 5, { kind: 'title', preset: 'lower-third', text: 'Salut', color: '#fef3c7', animIn: 'fade', animOut: 'fade' }]);
    expect(sticker.durationSec).toBe(4);
    act().updateOverlay(sticker.id, { xPct: 140, scale: 9 });
    expect(track('overlay').segments[1].overlay).toEqual({ kind: 'sticker', glyph: '🔥', xPct: 100, yPct: 50, scale: 3 });
    act().toggleTrackLocked(ov);
    expect(act().addStickerSegment(ov, 0, '⭐')).toBeNull();
  });
  it('cuts a subtitle text at 300 characters', () => {
    const s = put('subtitle', {});
    act().setSegmentText(s.id, 'é'.repeat(320));
    expect(Array.from(track('subtitle').segments[0].text)).toHaveLength(300);
  });
});

describe('undo and redo', () => {
  it('keeps twenty steps, the 21st dropping the oldest', () => {
    for (let i = 1; i <= MAX_UNDO + 1; i++) act().renameProject(`P${i}`);
    expect(state().undoStack).toHaveLength(MAX_UNDO);
    expect(state().undoStack[0].name).toBe('P1');
    for (let i = 0; i < MAX_UNDO + 5; i++) act().undo();
    expect(state().project.name).toBe('P1');
  });
  it('a new edit after undo clears redo; gain, pan, mute and zoom take no step', () => {
    const s = put('video', { durationSec: 4 });
    act().trimSegment(s.id, 8);
    act().undo();
    expect(segs('video')).toEqual([[0, 4, 0]]);
    expect(state().redoStack).toHaveLength(1);
    act().redo();
    expect(segs('video')).toEqual([[0, 8, 0]]);
    act().undo();
    act().moveSegment(s.id, 2);
    expect(state().redoStack).toHaveLength(0);
    const undo = state().undoStack.length;
    const v = track('video').id;
    act().setTrackGain(v, 5);
    act().setTrackPan(v, -3);
    act().toggleTrackMuted(v);
    act().setZoom(500);
    act().setSegmentGain(s.id, 1.5);
    expect(state().undoStack).toHaveLength(undo);
    expect([track('video').gain, track('video').pan, track('video').muted, state().project.zoomPxPerSec]).toEqual([2, -1, true, 200]);
  });
});

describe('voice-over', () => {
  it('grows by a quarter second per tick and lands faded in and out, selected', () => {
    const a1 = track('audio').id;
    expect(act().startVoiceOver(a1, 3, 1000)).toBeNull();
    expect(act().startVoiceOver(a1, 5, 1000)).toEqual({ reason: 'busy' });
    for (let i = 0; i < 6; i++) act().tickVoiceOver();
    const seg = act().stopVoiceOver()!;
    expect([seg.startInTrackSec, seg.durationSec, seg.transitionIn, seg.transitionInSec, seg.transitionOut]).toEqual([3, 1.5, 'fade-in', 0.1, 'fade-out']);
    expect(state().project.selectedSegmentId).toBe(seg.id);
    expect(state().voiceOverHistory[0]).toMatchObject({ status: 'done', segmentId: seg.id });
  });
  it('refuses a locked or missing audio track and records a cancel', () => {
    const a1 = track('audio').id;
    act().toggleTrackLocked(a1);
    expect(act().startVoiceOver(a1, 0)).toEqual({ reason: 'locked', name: 'A1' });
    expect(act().startVoiceOver(track('video').id, 0)).toEqual({ reason: 'no-track' });
    act().toggleTrackLocked(a1);
    act().startVoiceOver(a1, 0);
    act().tickVoiceOver();
    act().cancelVoiceOver();
    expect(state().voiceOverHistory[0].status).toBe('cancelled');
    expect(segs('audio')).toEqual([]);
  });
});

describe('export', () => {
  const cfg = (patch: Partial<ExportConfig>) => ({ ...defaultExportConfig(), ...patch });
  it.each([
    [{}, 'libx264'],
    [{ hwAccel: 'nvenc' }, 'h264_nvenc'],
    [{ hwAccel: 'nvenc', videoCodec: 'h265' }, 'hevc_nvenc'],
    [{ hwAccel: 'nvenc', videoCodec: 'vp9' }, 'libvpx-vp9'], // NVENC has no VP9
    [{ hwAccel: 'qsv', videoCodec: 'h264' }, 'libx264'], // not available here
  ] as [Partial<ExportConfig>, string][])('%o uses %s', (patch, encoder) => {
    expect(videoEncoder(cfg(patch))).toBe(encoder);
  });
  it('writes the encoder command line for vbr and two-pass cbr', () => {
    expect(commandLine(cfg({}), 'Mon film')).toBe(
      'ffmpeg -i qu3nzo://project/Mon_film.edl -vf scale=1920:1080 -r 60 -c:v libx264 -b:v 12000k -maxrate 18000k -bufsize 24000k -c:a aac -b:a 192k -movflags +faststart -y ~/Vidéos/Qu3nzo/Mon_film.mp4',
    );
    expect(commandLine(cfg({ preset: '480p', videoBitrateKbps: 2000, bitrateMode: 'cbr', twoPass: true, audioCodec: 'opus', audioBitrateKbps: 160, container: 'webm', outputName: 'rendu final' }), 'X')).toBe(
      'ffmpeg -i qu3nzo://project/X.edl -vf scale=854:480 -r 30 -pass 1/2 -c:v libx264 -b:v 2000k -minrate 2000k -maxrate 2000k -bufsize 4000k -c:a libopus -b:a 160k -movflags +faststart -y ~/Vidéos/Qu3nzo/rendu_final.webm',
    );
  });
  it('runs through its steps to done, and a cancel fails the job', () => {
    act().renameProject('Clip');
    act().startExport(cfg({ hwAccel: 'nvenc' }), 0);
    expect(state().exportJob).toMatchObject({ status: 'rendering', currentStep: 'Préparation FFmpeg' });
    expect(state().exportJob!.logLines).toHaveLength(2);
    const steps = new Set<string>();
    for (let i = 0; i < 40 && state().exportJob!.status === 'rendering'; i++) {
      act().tickExport(() => 0.5, i);
      steps.add(state().exportJob!.currentStep);
    }
    expect([...steps]).toEqual(['Lecture sources', 'Encodage vidéo · H264 [NVENC]', 'Mixage audio · AAC', 'Mux conteneur MP4', 'Export terminé']);
    expect(state().exportJob).toMatchObject({ status: 'done', progressPct: 100, outputPath: '~/Vidéos/Qu3nzo/Clip.mp4' });
    act().startExport(cfg({}), 0);
    act().cancelExport(1);
    expect(state().exportJob).toMatchObject({ status: 'failed', errorReason: "Annulé par l'utilisateur" });
  });
  it('keeps at most 120 log lines', () => {
    act().startExport(cfg({}), 0);
    for (let i = 0; i < 300; i++) act().tickExport(() => -1.3, i); // 0.1 % a tick
    expect(state().exportJob!.logLines).toHaveLength(120);
  });
});

describe('persistence and display', () => {
  it('keeps only the project and the seeded flag, and replaces a damaged project', async () => {
    act().renameProject('Gardé');
    const stored = JSON.parse(localStorage.getItem(EDITOR_KEY)!);
    expect(Object.keys(stored.state).sort()).toEqual(['project', 'seeded']);
    localStorage.setItem(EDITOR_KEY, JSON.stringify({ state: { project: { tracks: 'x' } }, version: 1 }));
    await useVideoEditorStore.persist.rehydrate();
    expect(state().project.tracks).toHaveLength(4);
    localStorage.setItem(EDITOR_KEY, JSON.stringify({ state: { project: { ...stored.state.project, zoomPxPerSec: 9999 }, seeded: true }, version: 1 }));
    await useVideoEditorStore.persist.rehydrate();
    expect([state().project.name, state().project.zoomPxPerSec, state().seeded]).toEqual(['Gardé', 200, true]);
  });
  it.each([[10, 10], [29, 10], [30, 5], [79, 5], [80, 1]])('zoom %s px/s ticks every %s s', (zoom, step) => expect(rulerStep(zoom)).toBe(step));
  it.each([[0, '0:00'], [65.7, '1:05'], [3725, '1:02:05']])('%s s shows as %s', (s, text) => expect(formatTime(s)).toBe(text));
});
