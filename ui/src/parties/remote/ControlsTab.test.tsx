import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deviceRow } from './testing';
import { groupParty } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

type Args = Record<string, unknown> | undefined;

/** A stand-in back end holding the party's devices and the machine's kill switch. */
async function setUp({ me = '5', driver = false }: { me?: string; driver?: boolean } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const { CommandFailure } = await import('../../shell/bridge');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: me, displayName: 'moi', nickname: 'Moi' }, status: 'connected', hydrated: true });
  let devices: Record<string, unknown>[] = [
    deviceRow({ id: 1 }),
    deviceRow({ id: 2, device_kind: 'mouse', device_label: 'Souris système' }),
    deviceRow({ id: 3, user_id: 8, user_pseudo: 'zoé', device_kind: 'gamepad', device_local_id: 'Pad', device_label: 'Pad', status: 'allowed', player_slot: 2 }),
  ].map((d) => ({ ...d }));
  const kill = { active: false, shortcut: null as string | null };
  const audit: Record<string, unknown>[] = [];
  b.handle('party_share_devices_list', () => devices)
    .handle('party_share_device_set_status', (a: Args) => {
      devices = devices.map((d) => (d.id === a?.deviceId ? { ...d, status: a?.status } : d));
      audit.unshift({ id: audit.length + 1, party_id: 3, created_at: '2025-01-02T10:11:13Z', user_id: 5, user_pseudo: 'moi', action: 'device_set_status', payload_kind: a?.status, details: `device_id=${a?.deviceId}` });
      return devices.find((d) => d.id === a?.deviceId);
    })
    .handle('party_share_device_set_slot', (a: Args) => {
      if (a?.playerSlot === 8) throw new CommandFailure('Slot hors plage (1-8).');
      devices = devices.map((d) => (d.id === a?.deviceId ? { ...d, player_slot: a?.playerSlot, merged_with: a?.mergedWith } : d));
      return devices.find((d) => d.id === a?.deviceId);
    })
    .handle('party_share_kill_switch_status', () => ({ ...kill }))
    .handle('party_share_kill_switch_set_active', (a: Args) => {
      kill.active = a?.active === true;
      return { ...kill };
    })
    .handle('party_share_kill_switch_set_shortcut', (a: Args) => {
      const text = typeof a?.shortcut === 'string' ? a.shortcut.trim() : '';
      if (text === 'Ctrl+Nope') {
        kill.shortcut = null;
        throw new CommandFailure('register shortcut: touche inconnue « Nope »');
      }
      kill.shortcut = text || null;
      return { ...kill };
    })
    .handle('party_share_vigem_probe', () => driver)
    .handle('party_share_vigem_install_auto', () => ({ success: false, message: "Charge le module uinput (sudo modprobe uinput) et donne l'accès à /dev/uinput, puis clique « Re-vérifier ».", log: '', manual_download_url: 'https://example.org/driver' }))
    .handle('party_share_inject_is_elevated', () => true)
    .handle('party_share_audit_list', () => audit);
  const { partyFromRow } = await import('../logic');
  const { ControlsTab } = await import('./ControlsTab');
  const { useInjectionStatsStore } = await import('./host');
  const { useToastStore } = await import('../../shell/stores/toast');
  const party = partyFromRow(groupParty({ id: 3, title: 'Partage', party_type: 'share', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5 }));
  render(<ControlsTab party={party} />);
  await screen.findAllByTestId('remote-device', {}, { timeout: 20000 });
  const toasts = () => useToastStore.getState().toasts.map((t) => t.title);
  return { b, stats: useInjectionStatsStore, toasts };
}

const deviceEl = (id: number) => screen.getAllByTestId('remote-device').find((d) => d.dataset.deviceId === String(id))!;

describe('the controls tab', () => {
  it('groups devices by owner; a slot waits for the device to be allowed; allowing, slotting and merging call the back end', async () => {
    const { b, toasts } = await setUp();
    expect(screen.getByTestId('remote-devices-count').textContent).toBe('(3)');
    expect(screen.getAllByTestId('remote-device-owner').map((o) => within(o).getByRole('heading').textContent)).toEqual(['bob', 'zoé']);
    const slot = within(deviceEl(1)).getByTestId('remote-device-slot') as HTMLSelectElement;
    expect(slot.disabled).toBe(true);
    expect(slot.title).toBe("Autorise d'abord le device");

    fireEvent.click(within(deviceEl(1)).getByRole('button', { name: 'Autoriser' }));
    await waitFor(() => expect(deviceEl(1).dataset.status).toBe('allowed'));
    expect(b.callsOf('party_share_device_set_status')).toEqual([{ token: 'tok', deviceId: 1, status: 'allowed' }]);
    expect(toasts()).toContain('Autorisé');

    fireEvent.change(within(deviceEl(1)).getByTestId('remote-device-slot'), { target: { value: '1' } });
    await waitFor(() => expect(deviceEl(1).dataset.slot).toBe('1'));
    expect(b.callsOf('party_share_device_set_slot').at(-1)).toEqual({ token: 'tok', deviceId: 1, playerSlot: 1, mergedWith: null });

    // Bob's keyboard joins zoé's slot 2 as a merge.
    const merge = within(deviceEl(1)).getByTestId('remote-device-merge') as HTMLSelectElement;
    expect([...merge.options].map((o) => o.textContent)).toEqual(['solo', 'zoé (P2)']);
    fireEvent.change(merge, { target: { value: '8' } });
    await waitFor(() => expect(deviceEl(1).dataset.slot).toBe('2'));
    expect(b.callsOf('party_share_device_set_slot').at(-1)).toEqual({ token: 'tok', deviceId: 1, playerSlot: 2, mergedWith: 8 });

    fireEvent.change(within(deviceEl(1)).getByTestId('remote-device-slot'), { target: { value: '8' } });
    await waitFor(() => expect(toasts()).toContain('Slot refusé'));
    expect(deviceEl(1).dataset.slot).toBe('2');

    fireEvent.click(within(deviceEl(1)).getByRole('button', { name: 'Bloquer' }));
    await waitFor(() => expect(deviceEl(1).dataset.status).toBe('blocked'));
    expect(within(deviceEl(1)).getByRole('button', { name: 'Réautoriser' })).toBeTruthy();
    expect(toasts()).toContain('Bloqué');
  });

  it('flips the kill switch, and saves, clears and refuses its shortcut', async () => {
    const { b, toasts } = await setUp();
    await waitFor(() => expect(screen.getByTestId('remote-kill-switch').dataset.active).toBe('false'));
    expect(screen.getByTestId('remote-kill-state').textContent).toBe('inactif');
    fireEvent.click(screen.getByRole('button', { name: 'Couper' }));
    await waitFor(() => expect(screen.getByTestId('remote-kill-state').textContent).toBe('ACTIF (inputs coupés)'));
    expect(b.callsOf('party_share_kill_switch_set_active')).toEqual([{ active: true }]);
    expect(toasts()).toContain('Inputs guests coupés');
    fireEvent.click(screen.getByRole('button', { name: 'Réactiver' }));
    await waitFor(() => expect(toasts()).toContain('Inputs guests réactivés'));

    const input = screen.getByTestId('remote-kill-shortcut') as HTMLInputElement;
    expect(input.placeholder).toBe('ex: CommandOrControl+Shift+K');
    for (const [typed, sent, toast] of [['  CommandOrControl+Shift+K ', 'CommandOrControl+Shift+K', 'Raccourci enregistré'], ['   ', null, 'Raccourci désactivé'], ['Ctrl+Nope', 'Ctrl+Nope', 'Raccourci refusé']] as const) {
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.click(screen.getByTestId('remote-kill-shortcut-save'));
      await waitFor(() => expect(toasts()).toContain(toast));
      expect(b.callsOf('party_share_kill_switch_set_shortcut').at(-1)).toEqual({ shortcut: sent });
    }
  });

  it('offers the driver install when the driver is missing, and shows why it failed with the manual download', async () => {
    const { b, toasts } = await setUp();
    await waitFor(() => expect(screen.getByTestId('remote-driver').dataset.present).toBe('false'));
    expect(screen.queryByRole('button', { name: 'Télécharger manuellement' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Installer auto (winget)' }));
    await screen.findByText("Charge le module uinput (sudo modprobe uinput) et donne l'accès à /dev/uinput, puis clique « Re-vérifier ».");
    expect(toasts()).toContain('Installation auto échouée');
    expect(screen.getByRole('button', { name: 'Télécharger manuellement' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Re-vérifier' }));
    await waitFor(() => expect(b.callsOf('party_share_vigem_probe')).toHaveLength(2));
  });

  it('says the driver is ready when it answers', async () => {
    await setUp({ driver: true });
    await screen.findByText('ViGEmBus prêt — les manettes guests sont injectées comme Xbox 360 virtuels.');
  });

  it('shows the live slots and the injection health from the statistics', async () => {
    const { stats } = await setUp();
    await screen.findByText("Aucun input reçu pour l'instant.");
    const { emptySlot } = await import('./logic');
    act(() => {
      stats.getState().actions.publish({
        okCount: 0, errCount: 3, droppedCount: 0, lastError: 'ViGEmBus indisponible : ViGEm connect: BusNotFound', lastAt: 1,
        slots: [{ ...emptySlot(2), buttons: 0x0001, axes: [127, -64, 0, 0, 0, 0, 0, 0], keysDown: ['KeyA', 'ShiftLeft'], eventCount: 3, lastFrom: '8' }],
      });
    });
    const slot = await screen.findByTestId('remote-live-slot');
    expect(slot.textContent).toContain('P2');
    expect(slot.textContent).toContain('btn 0x0001');
    expect(slot.textContent).toContain('axes 127 -64 0 0');
    expect(slot.textContent).toContain('touches KeyA ShiftLeft');
    await waitFor(() => expect(slot.textContent).toContain('3 évts · de zoé'));
    expect(screen.getByTestId('remote-health-errors').textContent).toBe('3');
    expect(screen.getByTestId('remote-health-last-error').textContent).toBe('Dernière erreur : ViGEmBus indisponible : ViGEm connect: BusNotFound');
    act(() => stats.getState().actions.publish({ okCount: 0, errCount: 0, droppedCount: 4, lastError: null, lastAt: null, slots: [] }));
    expect(screen.getByTestId('remote-health-hint')).toBeTruthy();
  });

  it('loads the audit when unfolded', async () => {
    const { b } = await setUp();
    expect(b.callsOf('party_share_audit_list')).toHaveLength(0);
    const details = screen.getByTestId('remote-audit') as HTMLDetailsElement;
    details.open = true;
    fireEvent(details, new Event('toggle'));
    await screen.findByText('Aucune action enregistrée sur les dernières 24 h.');
    fireEvent.click(within(deviceEl(2)).getByRole('button', { name: 'Autoriser' }));
    await waitFor(() => expect(deviceEl(2).dataset.status).toBe('allowed'));
    fireEvent.click(within(details).getByRole('button', { name: 'Rafraîchir' }));
    const entry = await screen.findByTestId('remote-audit-entry');
    expect([...entry.querySelectorAll('td')].map((td) => td.textContent)).toEqual(['10:11:13', 'moi', 'device_set_status', 'allowed', 'device_id=2']);
  });

  it("keeps the host machine's sections for the host", async () => {
    await setUp({ me: '6' });
    expect(screen.queryByTestId('remote-kill-switch')).toBeNull();
    expect(screen.getByText("Le pilote, le kill switch et la santé de l'injection concernent la machine du host : lui seul les voit.")).toBeTruthy();
  });
});
