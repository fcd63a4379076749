import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  // jsdom draws nothing: the splash runs without its canvas.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const SESSION = { token: 'tok', user_id: '7', display_name: 'Nyx', nickname: 'nyx', tier: 'normal', trust_score: 50 };

async function boot(stored: unknown, label = 'main') {
  const { initI18n } = await import('../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const bridge = installBridgeDouble()
    .handle('auth_load_session', () => stored)
    .handle('plugin:os|platform', () => 'linux')
    .handle('plugin:event|emit', () => null);
  // The rest of the shell comes from a chunk of its own: loaded here first,
  // so the test times the splash, not the module loading.
  await import('./session');
  const { App } = await import('./App');
  render(<App windowLabel={label} />);
  await act(async () => undefined);
  return bridge;
}

const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

describe('root component', () => {
  it.each([
    ['a stored session', SESSION, 'main-layout'],
    ['no stored session', null, 'login-form'],
  ])('with %s the splash stays 1.2 s, then the title bar, the screen and the tutorial', async (_name, stored, testId) => {
    await boot(stored);
    expect(screen.getByTestId('splash')).toBeTruthy();
    expect(screen.getByTestId('title-bar')).toBeTruthy();
    expect(screen.queryByTestId('onboarding')).toBeNull();
    await advance(1199);
    expect(screen.getByTestId('splash')).toBeTruthy();
    await advance(1);
    expect(await screen.findByTestId(testId)).toBeTruthy();
    expect(screen.getByTestId('onboarding')).toBeTruthy();
    // The title bar comes first, above whatever the shell shows.
    const root = document.body.firstElementChild!;
    expect(root.firstElementChild!.getAttribute('data-testid')).toBe('title-bar');
  });

  it('renders only the voice overlay in the overlay window', async () => {
    const bridge = await boot(null, 'voice-overlay');
    expect(screen.getByTestId('voice-overlay')).toBeTruthy();
    expect(screen.queryByTestId('title-bar')).toBeNull();
    expect(screen.queryByTestId('splash')).toBeNull();
    expect(bridge.callsOf('auth_load_session')).toHaveLength(0);
  });
});
