import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePermissionsStore, type StaffRole } from '../../accounts';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { resetEnvForTests, useEnvStore } from '../../shell/stores/env';
import { useToastStore } from '../../shell/stores/toast';
import { SectionPlaceholder } from '../console/Placeholder';
import { SECTIONS } from '../console/sectionMap';
import { recordAction, useActionLog, useConsoleStore } from '../console/stores';
import { AdminShell } from './AdminShell';

let bridge: BridgeDouble;
const signIn = (role: StaffRole | null) => {
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
  usePermissionsStore.setState({ staffRole: role });
};

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  resetEnvForTests();
  useToastStore.getState().actions.reset();
  useActionLog.setState({ entries: [] });
  useConsoleStore.setState({ activeSection: 'display' });
  bridge = installBridgeDouble().handle('app_env', () => 'prod');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
  usePermissionsStore.setState({ staffRole: null });
});

describe('console gate', () => {
  it.each([null, 'moderation', 'admin', 'super_admin', 'owner'] as const)('role %s', (role) => {
    signIn(role);
    render(<AdminShell />);
    if (role === null) {
      expect(screen.getByTestId('admin-denied').textContent).toContain('Accès staff Qu3nzo requis');
      expect(screen.getByText("L'Admin Shell est réservé au staff Qu3nzo (Modération, Admin, Super Admin, Owner).")).toBeTruthy();
      expect(screen.queryByTestId('admin-nav-users')).toBeNull();
    } else {
      expect(screen.queryByTestId('admin-denied')).toBeNull();
      expect(screen.getByTestId('admin-section-display')).toBeTruthy();
    }
  });

  it('locks at the next render when the role is taken away', () => {
    signIn('admin');
    render(<AdminShell />);
    expect(screen.getByTestId('admin-nav-users')).toBeTruthy();
    act(() => usePermissionsStore.setState({ staffRole: null }));
    expect(screen.getByTestId('admin-denied')).toBeTruthy();
  });
});

describe('console navigation', () => {
  it('lists twenty sections and remembers the chosen one', () => {
    signIn('moderation');
    render(<AdminShell />);
    expect(document.querySelectorAll('[data-testid^="admin-nav-"]')).toHaveLength(20);
    expect(screen.getByText('Phase 16 · 20 sections')).toBeTruthy();
    fireEvent.click(screen.getByTestId('admin-nav-bugs'));
    expect(screen.getByTestId('admin-section-bugs')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('qu3nzo.admin.v1')!).state.activeSection).toBe('bugs');
  });

  it('opens the first section when the stored one is unknown', () => {
    signIn('moderation');
    bridge.handle('admin_list_users', () => []);
    useConsoleStore.setState({ activeSection: 'moderation' as never });
    render(<AdminShell />);
    expect(screen.getByTestId('admin-section-users')).toBeTruthy();
    expect(screen.getByTestId('admin-nav-users').getAttribute('aria-current')).toBe('page');
  });
});

describe('environment switch', () => {
  it('asks, launches the other environment and shows the path', async () => {
    signIn('admin');
    bridge.handle('admin_launch_preprod', () => ({ launched_path: '/opt/qu3nzo/qu3nzo-preprod' }));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<AdminShell />);
    const button = screen.getByTestId('admin-env');
    expect(button.textContent).toBe('Env : prod → Preprod');
    fireEvent.click(button);
    await waitFor(() => expect(confirm).toHaveBeenCalledWith('Ouvrir la fenêtre PREPROD ? La prod restera ouverte à côté.'));
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    expect(bridge.callsOf('admin_launch_preprod')).toEqual([]);
    fireEvent.click(button);
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Fenêtre preprod lancée', '/opt/qu3nzo/qu3nzo-preprod']]));
    expect(bridge.callsOf('admin_launch_preprod')).toEqual([{ token: 'tok' }]);
  });

  it('in preprod offers prod and tells a failure', async () => {
    signIn('admin');
    bridge.handle('app_env', () => 'preprod').fail('admin_launch_prod', 'Tu es déjà sur le binaire prod.');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<AdminShell />);
    await waitFor(() => expect(screen.getByTestId('admin-env').textContent).toBe('Env : preprod → Prod'));
    fireEvent.click(screen.getByTestId('admin-env'));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => [t.title, t.description])).toEqual([['Lancement prod impossible', 'Tu es déjà sur le binaire prod.']]));
  });

  it('does nothing without a session', () => {
    signIn('admin');
    useAuthStore.setState({ token: null });
    const confirm = vi.spyOn(window, 'confirm');
    render(<AdminShell />);
    fireEvent.click(screen.getByTestId('admin-env'));
    expect(confirm).not.toHaveBeenCalled();
  });
});

describe('local action log panel', () => {
  it('shows the 20 newest entries and clears after asking', async () => {
    signIn('moderation');
    for (let i = 1; i <= 25; i += 1) recordAction('misc', `action ${i}`, i === 25 ? 'u-9' : null);
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<AdminShell />);
    fireEvent.click(screen.getByTestId('admin-log-open'));
    const panel = screen.getByTestId('admin-log');
    expect(panel.querySelectorAll('li')).toHaveLength(20);
    expect(panel.textContent).toContain('action 25');
    expect(panel.textContent).toContain('target: u-9');
    expect(panel.textContent).not.toContain('action 5');
    fireEvent.click(screen.getByRole('button', { name: 'Vider' }));
    await waitFor(() => expect(screen.getByTestId('admin-log').textContent).toContain('Aucune action enregistrée — déclenche un helper de section pour tester.'));
    expect(window.confirm).toHaveBeenCalledWith("Effacer 25 entrées d'audit ?");
  });

  it.each(['prod', 'preprod'] as const)('a placeholder in %s', async (env) => {
    useEnvStore.setState({ env, hydrated: true });
    render(<SectionPlaceholder section={SECTIONS.find((s) => s.id === 'streams')!} />);
    expect(screen.getByText('Section en préparation')).toBeTruthy();
    expect(screen.getByText("L'interface concrète sera ajoutée à l'étape 84 (plan v13). Ce shell est prêt à accueillir les composants.")).toBeTruthy();
    const button = screen.queryByText('Enregistrer une action de test');
    if (env === 'prod') {
      expect(button).toBeNull();
      return;
    }
    fireEvent.click(button!);
    expect(useActionLog.getState().entries[0]).toMatchObject({ kind: 'misc', summary: 'Test Modération streams · action générique', target: 'demo-streams' });
  });
});

describe('role read on opening', () => {
  it.each([
    ['a role taken away', () => null, true],
    ['a role kept', () => 'moderation', false],
  ])('%s', async (_name, answer, locked) => {
    signIn('admin');
    bridge.handle('me_staff_role', answer);
    render(<AdminShell />);
    await waitFor(() => expect(bridge.callsOf('me_staff_role')).toEqual([{ token: 'tok' }]));
    await waitFor(() => expect(!!screen.queryByTestId('admin-denied')).toBe(locked));
  });

  it('keeps the known role when the read fails', async () => {
    signIn('admin');
    bridge.fail('me_staff_role', 'Base indisponible');
    render(<AdminShell />);
    await waitFor(() => expect(bridge.callsOf('me_staff_role')).toHaveLength(1));
    expect(screen.getByTestId('admin-nav-users')).toBeTruthy();
  });
});
