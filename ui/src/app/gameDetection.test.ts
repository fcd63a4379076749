import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { installBridgeDouble } from '../shell/bridge/double';
import { captureScoreboard, onGameChanged, resetScoreboardCapture, useScoreboardCapture } from './gameDetection';
import * as realtime from '../shell/realtime';
import { cs2Rows, readOcrOutput, rlRows, textRows, wordsOf } from '../shell/scoreboard';
import { useAuthStore } from '../shell/stores/auth';
import { useGameActivityStore } from '../shell/stores/gameActivity';
import { useToastStore } from '../shell/stores/toast';

const w = (text: string, x0: number, y0: number) => ({ text, bbox: { x0, y0 } });
const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description]);

describe('scoreboard rows', () => {
  it('groups words into lines by height and reads them left to right', () => {
    expect(textRows([w('3', 60, 102), w('Player', 0, 100), w('12', 40, 95), w('8', 80, 110), w('Kai', 0, 140), w('420', 50, 145)])).toEqual(['Player 12 3 8', 'Kai 420']);
    expect(textRows([])).toEqual([]);
  });

  it.each([
    ['Player 12 3 8', [{ rawText: 'Player 12 3 8', kills: 12, assists: 3, deaths: 8, score: null }]],
    ['Bob 20 4 10 55 x', [{ rawText: 'Bob 20 4 10 55 x', kills: 20, assists: 4, deaths: 10, score: 55 }]],
    ['Header K A', []],
  ])('reads the CS2 line %j', (line, rows) => {
    expect(cs2Rows([line])).toEqual(rows);
  });

  it('reads Rocket League lines: the last six numbers, the name before the first number or Joueur k', () => {
    expect(rlRows(['Kai 420 2 1 3 5 0', '7 310 1 0 2 4 1', 'MVP 1 2 3'])).toEqual([
      { rawText: 'Kai 420 2 1 3 5 0', playerName: 'Kai', score: 420, goals: 2, assists: 1, saves: 3, shots: 5, demos: 0 },
      { rawText: '7 310 1 0 2 4 1', playerName: 'Joueur 2', score: 310, goals: 1, assists: 0, saves: 2, shots: 4, demos: 1 },
    ]);
  });

  it.each([
    [1, '', 'boom', { success: false, error: 'sidecar_exit_error', detail: 'boom' }],
    [2, '', '', { success: false, error: 'sidecar_exit_error', detail: 'Exit code 2' }],
    [0, '  ', '', { success: false, error: 'empty_output', detail: '' }],
    [0, '{not json', '', expect.objectContaining({ success: false, error: 'exception' })],
    [0, '{"success":true,"words":[{"text":"a","bbox":{"x0":1,"y0":2}},{"text":3}],"debug":{"textPreview":"a"}}', '', { success: true, words: [w('a', 1, 2)], debug: { textPreview: 'a' } }],
  ])('reads the helper output (exit %s, %j)', (code, out, err, result) => {
    expect(readOcrOutput(code, out, err)).toEqual(result);
  });

  it('drops malformed words', () => {
    expect(wordsOf([null, { text: 'x' }, w('ok', 0, 0)])).toEqual([w('ok', 0, 0)]);
    expect(wordsOf('x')).toEqual([]);
  });
});

describe('game detection and scoreboard capture', () => {
  let frames: Record<string, unknown>[];
  beforeEach(() => {
    frames = [];
    vi.spyOn(realtime, 'sendFrame').mockImplementation(async (f) => (frames.push(f), true));
    useGameActivityStore.getState().actions.reset();
    useToastStore.getState().actions.reset();
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
    resetScoreboardCapture();
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
    useAuthStore.setState({ token: null, user: null, status: 'idle' });
  });

  it('publishes in-game and offers the group of a game started from none, not on a switch', async () => {
    const bridge = installBridgeDouble().handle('group_for_game_find_or_create', () => ({ group_id: 'g1', name: 'Counter-Strike 2', was_created: true, is_member: false }));
    await onGameChanged(null, 'cs2');
    expect(toasts()).toEqual([['default', 'Nouveau groupe : 🎮 Counter-Strike 2', 'Groupe officiel Counter-Strike 2 créé sur Qu3nzo. Rejoins-le pour retrouver les autres joueurs.']]);
    await onGameChanged('cs2', 'valorant');
    expect(frames).toEqual([{ type: 'presence.update', presence: 'in-game', game: 'cs2' }, { type: 'presence.update', presence: 'in-game', game: 'valorant' }]);
    expect(bridge.callsOf('group_for_game_find_or_create')).toEqual([{ token: 'tok', gameSlug: 'cs2', gameDisplayName: 'Counter-Strike 2' }]);
    expect(useGameActivityStore.getState().activeGame).toBe('valorant');
    await onGameChanged('valorant', null);
    expect(frames.at(-1)).toEqual({ type: 'presence.update', presence: 'online', game: null });
  });

  it('offers nothing to a member', async () => {
    installBridgeDouble().handle('group_for_game_find_or_create', () => ({ group_id: 'g1', name: 'Counter-Strike 2', was_created: false, is_member: true }));
    await onGameChanged(null, 'minecraft');
    expect(toasts()).toEqual([]);
  });

  it('captures once for a 400 ms hold, never for a 200 ms tap nor a hold 2 s after, and ends off Windows in the non-detected warning', async () => {
    vi.useFakeTimers();
    const bridge = installBridgeDouble().handle('capture_screenshot', () => '/tmp/shot.png').handle('plugin:os|platform', () => 'linux');
    useGameActivityStore.getState().actions.setActiveGame('cs2');
    renderHook(() => useScoreboardCapture());
    const hold = async (ms: number) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', cancelable: true }));
      await vi.advanceTimersByTimeAsync(ms);
      window.dispatchEvent(new KeyboardEvent('keyup', { key: 'Tab' }));
    };
    await hold(200);
    expect(bridge.callsOf('capture_screenshot')).toHaveLength(0);
    await hold(400);
    await vi.advanceTimersByTimeAsync(10);
    expect(bridge.callsOf('capture_screenshot')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1600);
    await hold(400);
    expect(bridge.callsOf('capture_screenshot')).toHaveLength(1);
    expect(useGameActivityStore.getState().scoreboardCaptureStatus).toBe('error');
    expect(toasts()).toEqual([['warning', 'Scoreboard CS2 non détecté', 'Vérifie que le tableau des scores est bien visible.']]);
  });

  it('sets the error status without a toast when the screenshot fails', async () => {
    installBridgeDouble().fail('capture_screenshot', 'no screen');
    await captureScoreboard('rocket-league');
    expect(useGameActivityStore.getState().rlScoreboardStatus).toBe('error');
    expect(toasts()).toEqual([]);
  });
});
