import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../i18n';
import { installBridgeDouble, type BridgeDouble } from '../bridge/double';
import { useCarModeStore } from '../stores/carMode';
import { useNavigationStore } from '../stores/navigation';
import { useSettingsStore } from '../stores/settings';
import { CarMode, CLOCK_REFRESH_MS, clockText, longDate } from './CarMode';
import { platformCaps, platformLabel, resetPlatformCache, toPlatform } from './platform';
import { resetNativeWindowCache, TitleBar } from './TitleBar';

let bridge: BridgeDouble;
beforeEach(() => {
  initI18n();
  resetPlatformCache();
  bridge = installBridgeDouble();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('platform', () => {
  it.each([
    ['linux', 'linux', 'desktop', 'Desktop (Linux)'],
    ['Windows', 'windows', 'desktop', 'Desktop (Windows)'],
    ['darwin', 'macos', 'desktop', 'Desktop (macOS)'],
    ['android', 'android', 'mobile', 'Mobile (Android)'],
    ['plan9', 'unknown', 'web', 'Web (Web)'],
    [null, 'unknown', 'web', 'Web (Web)'],
  ])('%s is %s (%s)', (raw, platform, kind, label) => {
    const p = toPlatform(raw);
    expect(p).toBe(platform);
    expect(platformCaps(p).kind).toBe(kind);
    expect(platformLabel(p)).toBe(label);
  });

  it.each([
    ['windows', { canRunDocker: true, canCaptureCameraOrScreen: true, canUsePttInApp: true, canUseHaptic: false }],
    ['ios', { canRunDocker: false, canCaptureCameraOrScreen: true, canUsePttInApp: true, canUseHaptic: true }],
    ['unknown', { canRunDocker: false, canCaptureCameraOrScreen: false, canUsePttInApp: true, canUseHaptic: false }],
  ] as const)('capabilities on %s', (p, expected) => {
    expect(platformCaps(p)).toMatchObject(expected);
  });
});

describe('title bar', () => {
  async function mount(platform: string, nativeWindow = true) {
    resetNativeWindowCache();
    bridge.handle('plugin:os|platform', () => platform);
    if (nativeWindow) bridge.handle('plugin:window|is_visible', () => true);
    else bridge.fail('plugin:window|is_visible', 'Fenêtre indisponible : le client tourne sans affichage.');
    render(<TitleBar />);
    await screen.findByText('Qu3nzo');
    await act(async () => undefined);
  }

  it.each(['linux', 'macos', 'windows'])('shows the three window buttons on %s', async (platform) => {
    await mount(platform);
    expect(screen.getByTestId('title-bar').dataset.platform).toBe(platform);
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Réduire la fenêtre', 'Agrandir la fenêtre', 'Fermer la fenêtre']);
  });

  it('shows no buttons in a browser, where there is no window to act on', async () => {
    await mount('linux', false);
    expect(screen.queryAllByRole('button')).toHaveLength(0);
  });

  it('moves the window once a press on the bar moves, and maximises on a double click', async () => {
    bridge.handle('plugin:window|start_dragging', () => null).handle('plugin:window|toggle_maximize', () => null);
    await mount('linux');
    const bar = screen.getByTestId('title-bar');
    fireEvent.mouseDown(bar, { button: 0, buttons: 1, screenX: 10, screenY: 10 });
    fireEvent.mouseMove(bar, { buttons: 1, screenX: 11, screenY: 10 });
    expect(bridge.callsOf('plugin:window|start_dragging')).toHaveLength(0);
    fireEvent.mouseMove(bar, { buttons: 1, screenX: 20, screenY: 14 });
    expect(bridge.callsOf('plugin:window|start_dragging')).toEqual([{ label: 'main' }]);
    fireEvent.mouseUp(bar);
    fireEvent.doubleClick(bar);
    expect(bridge.callsOf('plugin:window|toggle_maximize')).toHaveLength(1);
    // Pressing a button neither moves nor maximises the window.
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Réduire la fenêtre' }), { button: 0, buttons: 1, screenX: 0, screenY: 0 });
    fireEvent.mouseMove(bar, { buttons: 1, screenX: 40, screenY: 40 });
    fireEvent.doubleClick(screen.getByRole('button', { name: 'Réduire la fenêtre' }));
    expect(bridge.callsOf('plugin:window|start_dragging')).toHaveLength(1);
    expect(bridge.callsOf('plugin:window|toggle_maximize')).toHaveLength(1);
  });

  it('follows the maximised state, read again on resize', async () => {
    let maximized = false;
    bridge.handle('plugin:window|is_maximized', () => maximized);
    bridge.handle('plugin:window|toggle_maximize', () => ((maximized = !maximized), null));
    bridge.handle('plugin:window|minimize', () => null);
    await mount('windows');
    fireEvent.click(screen.getByRole('button', { name: 'Agrandir la fenêtre' }));
    await act(async () => window.dispatchEvent(new Event('resize')));
    expect(await screen.findByRole('button', { name: 'Restaurer la fenêtre' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Réduire la fenêtre' }));
    expect(bridge.callsOf('plugin:window|minimize')).toHaveLength(1);
  });

  it('closes the window the way the system does, and logs a failure', async () => {
    bridge.handle('plugin:window|is_maximized', () => false);
    bridge.fail('plugin:window|close', 'no window');
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await mount('linux');
    fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    await act(async () => undefined);
    expect(bridge.callsOf('plugin:window|close')).toEqual([{ label: 'main' }]);
    expect(log).toHaveBeenCalledWith('[TitleBar] close failed', expect.anything());
  });
});

describe('car mode', () => {
  beforeEach(() => {
    useCarModeStore.setState({ enabled: true });
    useSettingsStore.getState().actions.setMasterVolume(1);
    useNavigationStore.getState().actions.reset();
  });

  it('shows the time and date and refreshes every 30 s', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    vi.setSystemTime(new Date(2026, 11, 16, 9, 5, 50));
    render(<CarMode />);
    expect(screen.getByRole('dialog', { name: 'Mode voiture — tableau de bord simplifié' })).toBeTruthy();
    expect(screen.getByTestId('car-mode-clock').textContent).toBe('09:05');
    expect(screen.getByText('mercredi 16 décembre 2026')).toBeTruthy();
    expect(screen.getByText('MODE VOITURE')).toBeTruthy();
    act(() => vi.advanceTimersByTime(CLOCK_REFRESH_MS - 1000));
    expect(screen.getByTestId('car-mode-clock').textContent).toBe('09:05');
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId('car-mode-clock').textContent).toBe('09:06');
    expect([clockText(new Date(2026, 0, 1, 23, 59)), longDate(new Date(2027, 0, 1))]).toEqual(['23:59', 'vendredi 1 janvier 2027']);
  });

  it.each([
    ['Diffusions', 'discover'],
    ['Messages', 'friends'],
  ])('"%s" opens the %s scope and leaves car mode', (label, scope) => {
    useNavigationStore.getState().actions.openSettings();
    render(<CarMode />);
    fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${label}`) }));
    expect(useNavigationStore.getState()).toMatchObject({ scope, navTab: 'home', settingsOpen: false });
    expect(useCarModeStore.getState().enabled).toBe(false);
    expect(screen.queryByTestId('car-mode')).toBeNull();
  });

  it('mutes and restores the master volume, and "Quitter" leaves', () => {
    render(<CarMode />);
    fireEvent.click(screen.getByRole('button', { name: /^Silence/ }));
    expect(useSettingsStore.getState().masterVolume).toBe(0);
    expect(screen.getByRole('button', { name: /^Son coupé/ }).textContent).toContain('Toucher pour réactiver');
    fireEvent.click(screen.getByRole('button', { name: /^Son coupé/ }));
    expect(useSettingsStore.getState().masterVolume).toBe(1);
    expect(useCarModeStore.getState().enabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /^Quitter/ }));
    expect(useCarModeStore.getState().enabled).toBe(false);
  });
});

describe('desktop-only guard', () => {
  it.each([
    ['linux', false, 'content'],
    ['android', false, 'blocked'],
    ['unknown', false, 'content'],
    ['unknown', true, 'blocked'],
  ] as const)('on %s (alsoBlockWeb %s) shows the %s', async (platform, alsoBlockWeb, expected) => {
    const { DesktopOnlyFallback } = await import('./ScreenFrame');
    bridge.handle('plugin:os|platform', () => platform);
    render(<DesktopOnlyFallback feature="Docker" alsoBlockWeb={alsoBlockWeb}><p>content</p></DesktopOnlyFallback>);
    await act(async () => undefined);
    if (expected === 'content') expect(screen.getByText('content')).toBeTruthy();
    else {
      expect(screen.getByText('Docker — desktop uniquement')).toBeTruthy();
      expect(screen.getByText('Cette fonctionnalité requiert des capacités système non disponibles sur mobile.')).toBeTruthy();
    }
  });
});

describe('apps list', () => {
  it('opens the editor view, answers the unbuilt dialog with a toast, explains an empty list', async () => {
    const { AppsScope, openApp } = await import('../../app/screens/AppsScope');
    const { useToastStore } = await import('../stores/toast');
    useNavigationStore.getState().actions.reset();
    render(<AppsScope />);
    fireEvent.click(screen.getByRole('button', { name: /Editor/ }));
    expect(useNavigationStore.getState()).toMatchObject({ mainView: 'editor', navTab: 'home' });
    openApp({ id: 'bomberman', name: 'Bomberman', hint: '', icon: null, target: { kind: 'dialog', dialog: 'bomberman' } });
    expect(JSON.stringify(useToastStore.getState())).toContain('Bomberman bientôt disponible');
    cleanup();
    render(<AppsScope apps={[]} />);
    expect(screen.getByText('Toutes les apps sont désormais des scopes.')).toBeTruthy();
  });
});
