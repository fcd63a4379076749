import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../bridge/double';
import { useGameActivityStore } from '../stores/gameActivity';
import { useToastStore } from '../stores/toast';
import { captureSnap, GameSnap } from './GameSnap';
import { MAX_SNAPS, snapFromCapture, useSnapStore, withTag, type Snap } from './store';

const snap = (id: string, extra: Partial<Snap> = {}): Snap => ({ id, path: `/snaps/${id}.png`, thumbnail: 'data:,', game: null, capturedAt: '2026-12-28T10:00:00Z', caption: '', tags: [], favorite: false, width: 1920, height: 1080, ...extra });
const store = () => useSnapStore.getState();
const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description]);

beforeEach(() => {
  store().actions.clear();
  store().actions.setError(null);
  useToastStore.getState().actions.reset();
  useGameActivityStore.getState().actions.reset();
});
afterEach(cleanup);

describe('snap gallery', () => {
  it('keeps the 60 newest: the 61st capture drops the oldest', () => {
    for (let i = 1; i <= MAX_SNAPS + 1; i += 1) store().actions.add(snap(`s${i}`));
    expect(store().snaps).toHaveLength(MAX_SNAPS);
    expect(store().snaps[0].id).toBe('s61');
    expect(store().snaps.some((s) => s.id === 's1')).toBe(false);
  });

  it.each([
    ['a tag lower-cased once', ['clutch'], 'Clutch', ['clutch']],
    ['a blank tag refused', [], '   ', []],
    ['a ninth tag refused', ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], 'i', ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']],
  ])('adds %s', (_, tags, typed, after) => {
    expect(withTag(tags, typed)).toEqual(after);
  });

  it('stores a pasted 200-character caption cut to 140 and tags without duplicates', () => {
    store().actions.add(snap('a'));
    store().actions.setCaption('a', 'x'.repeat(200));
    store().actions.setTags('a', ['Clutch', 'clutch ', 'ace']);
    expect(store().snaps[0].caption).toHaveLength(140);
    expect(store().snaps[0].tags).toEqual(['clutch', 'ace']);
  });

  it('reads the capture answer, its time in milliseconds as a date', () => {
    expect(snapFromCapture({ id: '7', path: '/p.png', thumbnailDataUrl: 'data:x', game: 'cs2', capturedAt: 1798416000000, width: 10, height: 20 }))
      .toEqual(snap('7', { path: '/p.png', thumbnail: 'data:x', game: 'cs2', capturedAt: '2026-12-28T00:00:00.000Z', width: 10, height: 20 }));
  });

  it('refuses a capture answer of another shape, the gallery unchanged', async () => {
    installBridgeDouble().handle('capture_game_snap', () => ({ id: 'x', path: '/x.png', thumbnailDataUrl: 'data:,', game: null, capturedAt: 'T', width: 1, height: 1 }));
    await captureSnap();
    expect(store().snaps).toEqual([]);
    expect(store().lastError).toBe('capture_game_snap.capturedAt: expected a whole number, found the text "T"');
  });

  it('adds a capture with its toast, and a failed one leaves the gallery unchanged with its error kept', async () => {
    installBridgeDouble().handle('capture_game_snap', () => ({ id: 'n1', path: '/snaps/n1.png', thumbnailDataUrl: 'data:,', game: null, capturedAt: 1798416000000, width: 800, height: 600 }));
    await captureSnap();
    expect(store().snaps.map((s) => s.id)).toEqual(['n1']);
    expect(toasts()).toEqual([['success', 'Capture réussie', '800×600px sauvegardé']]);
    installBridgeDouble().fail('capture_game_snap', 'Aucun écran');
    await captureSnap();
    expect(store().snaps.map((s) => s.id)).toEqual(['n1']);
    expect(store().lastError).toBe('Aucun écran');
    expect(store().capturing).toBe(false);
  });

  it('deletes a snap whose file is already gone from the gallery without an error', async () => {
    const bridge = installBridgeDouble().fail('game_snap_delete_file', 'Fichier introuvable');
    store().actions.add(snap('a', { game: 'cs2' }));
    render(<GameSnap />);
    fireEvent.click(screen.getByText('Sans légende'));
    fireEvent.click(screen.getByTestId('snap-delete'));
    await waitFor(() => expect(store().snaps).toEqual([]));
    expect(bridge.callsOf('game_snap_delete_file')).toEqual([{ filePath: '/snaps/a.png' }]);
    expect(toasts()).toEqual([['success', 'Snap supprimé', 'Retiré de la galerie et du disque.']]);
    expect(screen.queryByTestId('snap-drawer')).toBeNull();
  });

  it('names the detected game in the empty gallery and filters by favourite', () => {
    useGameActivityStore.getState().actions.setActiveGame('cs2');
    render(<GameSnap />);
    expect(screen.getByTestId('snap-empty').textContent).toContain('CS2 est détecté — clique sur "Capturer" pour archiver une manche.');
    cleanup();
    store().actions.add(snap('a'));
    render(<GameSnap />);
    expect(screen.queryByText(/Favoris/)).toBeNull();
    fireEvent.click(screen.getByText('Sans légende'));
    fireEvent.click(screen.getByTestId('snap-favorite'));
    fireEvent.click(screen.getByText('Favoris (1)'));
    expect(document.querySelectorAll('[data-snap]')).toHaveLength(1);
  });
});
