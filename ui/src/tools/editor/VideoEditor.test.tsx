// The editor screen: keyboard cuts and ripple delete with their toasts, a
// drag that moves a segment by the zoom, and the simulated export running to
// its end.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useToastStore } from '../../shell/stores/toast';
import { useVideoChannelsStore } from '../../streaming';
import { useVideoEditorStore } from './store';
import { VideoEditor } from './VideoEditor';

const editor = () => useVideoEditorStore.getState();
const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const videoTrack = () => editor().project.tracks[0];

beforeEach(() => {
  localStorage.clear();
  initI18n();
  installBridgeDouble();
  editor().actions.reset();
  useToastStore.setState({ toasts: [] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the video editor', () => {
  it('cuts with S and closes the gap with Shift+Delete', () => {
    const a = editor().actions.addSegment(videoTrack().id, { startInTrackSec: 0, durationSec: 10 })!;
    render(<VideoEditor />);
    fireEvent.keyDown(window, { key: 's' });
    expect(toasts().at(-1)).toEqual(['Aucune coupe', 'Le playhead ne traverse aucun segment.']);
    // The playhead is moved by a click on the ruler (30 px per second).
    const ruler = document.querySelector('.qzn-ve-ruler')!;
    fireEvent.pointerDown(ruler, { clientX: 120 });
    fireEvent.keyDown(window, { key: 'S' });
    expect(toasts().at(-1)).toEqual(['1 segment coupé', 'à 0:04']);
    expect(videoTrack().segments.map((s) => [s.startInTrackSec, s.durationSec])).toEqual([[0, 4], [4, 6]]);

    fireEvent.keyDown(window, { key: 'Delete', shiftKey: true });
    expect(toasts().at(-1)).toEqual(['Aucun segment sélectionné', "Clique d'abord sur un segment."]);
    act(() => editor().actions.selectSegment(a.id));
    fireEvent.keyDown(window, { key: 'Backspace', shiftKey: true });
    expect(toasts().at(-1)).toEqual(['Segment supprimé', 'Gap refermé automatiquement.']);
    expect(videoTrack().segments.map((s) => [s.startInTrackSec, s.durationSec])).toEqual([[0, 6]]);

    // Typing an S in a field is not a cut.
    fireEvent.keyDown(screen.getByLabelText('Nom du projet'), { key: 's' });
    expect(videoTrack().segments).toHaveLength(1);
  });

  it('moves a dragged segment by the pointer distance over the zoom, one undo step', () => {
    editor().actions.addSegment(videoTrack().id, { startInTrackSec: 2, durationSec: 10 });
    render(<VideoEditor />);
    const steps = editor().undoStack.length;
    const seg = screen.getByLabelText('V1 0:02');
    seg.getBoundingClientRect = () => ({ left: 60, width: 300, top: 0, height: 30, right: 360, bottom: 30, x: 60, y: 0, toJSON: () => ({}) });
    fireEvent.pointerDown(seg, { clientX: 150 });
    fireEvent.pointerMove(window, { clientX: 240 });
    fireEvent.pointerMove(window, { clientX: 300 });
    fireEvent.pointerUp(window);
    expect(videoTrack().segments[0].startInTrackSec).toBe(7);
    expect(editor().undoStack).toHaveLength(steps + 1);
  });

  it('appends a library video to the first video track and puts titles on the overlay track', () => {
    useVideoChannelsStore.getState().actions.addVideo('ch-self', { id: 'v1', title: 'Ranked', description: '', category: '', visibility: 'public', durationSec: 95, thumbnailUrl: null, publishedAt: 0, views: 0 }, 'kai');
    editor().actions.addSegment(videoTrack().id, { startInTrackSec: 0, durationSec: 4 });
    render(<VideoEditor />);
    fireEvent.click(screen.getByText('Ranked · 1:35'));
    expect(toasts().at(-1)).toEqual(['Segment ajouté', null]);
    const added = videoTrack().segments[1];
    expect([added.sourceVideoId, added.startInTrackSec, added.durationSec, added.transitionIn, added.transitionInSec, added.transitionOutSec]).toEqual(['v1', 4, 30, 'crossfade', 1, 1]);
    fireEvent.click(screen.getByTitle('Bandeau bas (nom/rôle)'));
    expect(toasts().at(-1)).toEqual(['Titre "Lower Third" ajouté', null]);
    act(() => editor().actions.toggleTrackLocked(editor().project.tracks[3].id));
    fireEvent.click(screen.getByTitle('Feu'));
    expect(toasts().at(-1)).toEqual(['Aucune piste overlay', 'Ajoute une piste Overlay via la toolbar.']);
  });

  it('renders the export to its end on the timer', () => {
    vi.useFakeTimers();
    render(<VideoEditor />);
    fireEvent.click(screen.getByText('Exporter'));
    expect(screen.getByTestId('ve-export-step').textContent).toContain('Préparation FFmpeg');
    act(() => {
      vi.advanceTimersByTime(400 * 30);
    });
    expect(editor().exportJob?.status).toBe('done');
    expect(toasts().at(-1)).toEqual(['Export terminé', '~/Vidéos/Qu3nzo/Nouveau_projet.mp4']);
  });
});
