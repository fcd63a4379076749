import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setup() {
  const { initI18n } = await import('../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kaï' }, status: 'connected', hydrated: true });
  const { ProfileModal } = await import('./ProfileModal');
  const { useProfilesStore } = await import('./stores/profiles');
  render(<ProfileModal />);
  return { b, profiles: useProfilesStore };
}

describe('profile dialog', () => {
  it('opens on request with the profile read from the back end and closes on Escape', async () => {
    const { b, profiles } = await setup();
    b.handle('profile_get', () => ({ user_id: 12, pseudo: 'lune', nickname: 'Lune', bio: 'GG', city: 'Lyon', country: 'France', joined_at: '2026-01-02T00:00:00Z' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => profiles.getState().actions.openModal('12'));
    expect(screen.getByRole('dialog', { name: 'Profil utilisateur' })).toBeTruthy();
    expect(b.callsOf('profile_get')).toEqual([{ token: 'tok', targetUserId: 12 }]);
    expect(screen.getByText('Lune')).toBeTruthy();
    expect(screen.getByText('Lyon, France')).toBeTruthy();
    await act(async () => void fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(profiles.getState().modalUserId).toBeNull();
  });

  it('reads the own profile with a null target and keeps a placeholder when the read fails', async () => {
    const { b, profiles } = await setup();
    b.fail('profile_get', 'Erreur base de données : x');
    await act(async () => profiles.getState().actions.openModal('7'));
    expect(b.callsOf('profile_get')).toEqual([{ token: 'tok', targetUserId: null }]);
    expect(screen.getByText("C'est toi")).toBeTruthy();
    expect(profiles.getState().profilesById['7']).toMatchObject({ userId: '7', accentHue: 25 });
  });
});
