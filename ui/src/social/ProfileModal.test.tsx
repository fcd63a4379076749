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
  it("opens another user's panel, logs the view, gates the sections and closes on Escape", async () => {
    const { b, profiles } = await setup();
    b.handle('profile_get', () => ({ user_id: '12', pseudo: 'lune', nickname: 'Lune', bio: 'GG', city: 'Lyon', country: 'France', joined_at: '2026-01-02T00:00:00Z', tier: 'normal', username_style: null }));
    b.handle('profile_stats', () => ({ posts: 3, groups: 1, friends: 2, followers: 5, trust: 64 }));
    b.handle('profile_view_log', () => null);
    b.fail('relations_get', "La commande relations_get n'est pas encore disponible dans ce client.");
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => profiles.getState().actions.openModal('12'));
    expect(screen.getByRole('dialog', { name: 'Profil utilisateur' })).toBeTruthy();
    await screen.findByTestId('profile-panel', {}, { timeout: 20000 });
    await screen.findByText('Lune');
    expect(b.callsOf('profile_get')).toEqual([{ token: 'tok', targetUserId: 12 }]);
    expect(b.callsOf('profile_view_log')).toEqual([{ token: 'tok', profileUserId: 12 }]);
    expect(screen.getByTestId('profile-place').textContent).toContain('Lyon, France');
    expect((await screen.findByText('64/100')).textContent).toBe('64/100');
    // Without a relation the sections stay hidden behind the gate.
    expect(screen.getByText('Profil réservé aux amis')).toBeTruthy();
    await act(async () => void fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(profiles.getState().modalUserId).toBeNull();
  });

  it('reads the own profile with a null target, keeps a placeholder on failure and shows the viewers', async () => {
    const { b, profiles } = await setup();
    b.fail('profile_get', 'Erreur base de données : x');
    b.handle('profile_viewers', () => ({ count: 4, can_see_viewers: false, viewers: [] }));
    await act(async () => profiles.getState().actions.openModal('7'));
    await screen.findByTestId('profile-panel', {}, { timeout: 20000 });
    expect(b.callsOf('profile_get')).toEqual([{ token: 'tok', targetUserId: null }]);
    expect(b.callsOf('profile_view_log')).toEqual([]);
    expect(profiles.getState().profilesById['7']).toMatchObject({ userId: '7', accentHue: 25 });
    expect((await screen.findByTestId('profile-views-count')).textContent).toBe('4');
    fireEvent.click(screen.getByRole('button', { name: 'Voir' }));
    expect(screen.getByText('contributeur')).toBeTruthy();
  });
});
