import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from './bridge/double';
import { onChunkFailure, RELOAD_KEY } from './chunkReload';
import { initI18n } from './i18n';
import { rollingHue } from './kit/display';
import { avatarColour, readOverlayPayload, VoiceOverlay } from './VoiceOverlay';

describe('chunk failure reload guard', () => {
  const memory = (value?: string) => {
    const data = new Map<string, string>(value === undefined ? [] : [[RELOAD_KEY, value]]);
    return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data };
  };
  const NOW = 1_800_000_000_000;

  it.each([
    ['no earlier reload', undefined, true],
    ['a reload 5 s ago', String(NOW - 5_000), false],
    ['a reload 11 s ago', String(NOW - 11_000), true],
    ['an unreadable record', 'abc', true],
  ])('%s → reload %s', (_name, last, reloads) => {
    const storage = memory(last);
    const reload = vi.fn();
    const event = new Event('vite:preloadError', { cancelable: true });
    expect(onChunkFailure(event, { now: () => NOW, storage, reload })).toBe(reloads);
    expect(event.defaultPrevented).toBe(true);
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    expect(storage.data.get(RELOAD_KEY)).toBe(reloads ? String(NOW) : last);
  });

  it('does not reload when it cannot record the reload', () => {
    const reload = vi.fn();
    const storage = { getItem: () => null, setItem: () => { throw new Error('quota'); } };
    expect(onChunkFailure(new Event('x', { cancelable: true }), { now: () => NOW, storage, reload })).toBe(false);
    expect(reload).not.toHaveBeenCalled();
  });
});

describe('voice overlay', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    initI18n();
    bridge = installBridgeDouble().handle('plugin:event|emit', () => null).handle('plugin:window|close', () => null);
  });
  afterEach(() => cleanup());

  it.each([
    ['', 0],
    ['a', 97],
    ['ab', (97 * 31 + 98) % 360],
    // Long ids overflow: the hash wraps as a 32-bit unsigned number (without
    // the wrap these would give 101 and 72).
    ['Nyx_the_great', 29],
    ['player-1234567', 48],
  ])('hue of "%s" is %s', (id, hue) => {
    expect(rollingHue(id)).toBe(hue);
    expect(avatarColour(id)).toBe(`oklch(55% 0.18 ${hue})`);
  });

  it('reads malformed payloads as empty and keeps well-formed peers', () => {
    expect(readOverlayPayload(null)).toEqual({ channelName: '', peers: [], selfMuted: false });
    expect(readOverlayPayload({ channelName: 3, peers: [null, { pseudo: 'x' }, { userId: 7, speaking: 'yes', muted: true }], selfMuted: 'true' })).toEqual({
      channelName: '',
      peers: [{ userId: '7', pseudo: '7', speaking: false, muted: true }],
      selfMuted: false,
    });
  });

  it('announces itself once mounted and renders the last update', async () => {
    render(<VoiceOverlay />);
    await act(async () => undefined);
    expect(bridge.callsOf('plugin:event|emit')).toEqual([{ event: 'voice-overlay-ready', payload: null }]);
    expect(screen.getByText('Vocal')).toBeTruthy();
    expect(screen.getByText('En attente de participants…')).toBeTruthy();
    expect(screen.getByText('Micro actif')).toBeTruthy();

    act(() =>
      bridge.emit('voice-overlay-update', {
        channelName: 'Salon CS2',
        peers: [
          { userId: 'u-1', pseudo: 'nyx', speaking: true, muted: false },
          { userId: 'u-2', pseudo: 'Kaz', speaking: false, muted: true },
        ],
        selfMuted: true,
      }),
    );
    expect(screen.getByText('Salon CS2')).toBeTruthy();
    expect(screen.getByText('Moi')).toBeTruthy();
    expect(screen.getByText('Micro coupé')).toBeTruthy();
    expect(screen.queryByText('En attente de participants…')).toBeNull();
    const row = document.querySelector('[data-user="u-1"]')!;
    expect(row.className).toBe('speaking');
    expect(row.querySelector('i')!.textContent).toBe('N');
    expect((row.querySelector('i') as HTMLElement).style.background).toMatch(/^oklch\((55%|0\.55) 0\.18 121\)$/);
    expect(document.querySelector('[data-user="u-2"] [aria-label="Micro coupé"]')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: "Fermer l'overlay vocal" }));
    expect(bridge.callsOf('plugin:window|close')).toEqual([{ label: 'main' }]);
  });
});
