import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function openAt(section?: string) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  installBridgeDouble();
  const { useNavigationStore } = await import('../../shell/stores/navigation');
  useNavigationStore.getState().actions.openSettings(section);
  const { Settings } = await import('./Settings');
  render(<Settings />);
}

describe('settings screen', () => {
  it.each([
    ['network', 'network'],
    ['privacy', 'privacy'],
    // Ids that name no section open the first one.
    ['notifs', 'profile'],
    [undefined, 'profile'],
  ])('opened at %s shows %s', async (asked, shown) => {
    await openAt(asked);
    expect(await screen.findByTestId(`settings-section-${shown}`)).toBeTruthy();
    expect(screen.getByRole('button', { current: 'page' }).dataset.section).toBe(shown);
  });
});
