import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useToastStore } from '../../../shell/stores/toast';
import { SECTIONS } from '../sectionMap';
import { DisplaySection } from './Display';

const section = SECTIONS.find((s) => s.id === 'display')!;
const WINDOW_OPS = ['set_fullscreen', 'unmaximize', 'set_min_size', 'set_size', 'center'];
let bridge: BridgeDouble;

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  bridge = installBridgeDouble();
  for (const op of WINDOW_OPS) bridge.handle(`plugin:window|${op}`, () => null);
});
afterEach(() => cleanup());

const windowCalls = () => bridge.calls.filter((c) => c.cmd.startsWith('plugin:window|')).map((c) => [c.cmd.split('|')[1], c.args?.value]);

describe('display presets', () => {
  it('shows fourteen presets with their breakpoint', () => {
    render(<DisplaySection section={section} />);
    expect(document.querySelectorAll('[data-testid^="admin-display-preset-"]')).toHaveLength(14);
    expect(screen.getByTestId('admin-display-preset-375x667').querySelector('[data-breakpoint]')!.getAttribute('data-breakpoint')).toBe('xs');
    expect(screen.getByTestId('admin-display-preset-768x1024').textContent).toContain('md · Tablette');
    expect(screen.getByTestId('admin-display-preset-1920x1080').textContent).toContain('xl · Desktop XL');
  });

  it('leaves fullscreen and maximised states, then sizes and centres the window', async () => {
    render(<DisplaySection section={section} />);
    fireEvent.click(screen.getByTestId('admin-display-preset-390x844'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Résolution appliquée']));
    expect(windowCalls()).toEqual([
      ['set_fullscreen', false],
      ['unmaximize', undefined],
      ['set_min_size', { Logical: { width: 200, height: 200 } }],
      ['set_size', { Logical: { width: 390, height: 844 } }],
      ['center', undefined],
    ]);
    expect(useToastStore.getState().toasts[0].durationMs).toBe(2500);
  });

  it('restores the default size and minimum', async () => {
    render(<DisplaySection section={section} />);
    fireEvent.click(screen.getByTestId('admin-display-reset'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Taille par défaut restaurée']));
    expect(windowCalls().slice(2, 4)).toEqual([
      ['set_min_size', { Logical: { width: 1024, height: 600 } }],
      ['set_size', { Logical: { width: 1280, height: 800 } }],
    ]);
  });

  it('tells a window that cannot be resized', async () => {
    bridge.fail('plugin:window|set_size', 'invalid size');
    render(<DisplaySection section={section} />);
    fireEvent.click(screen.getByTestId('admin-display-preset-2560x1440'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Redimensionnement impossible', 'invalid size']]));
    expect(windowCalls().map(([op]) => op)).not.toContain('center');
  });
});
