import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setup(token: string | null = 't') {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../../shell/i18n')).initI18n();
  (await import('../../shell/stores/auth')).useAuthStore.setState({ token, user: token ? { id: '7', displayName: 'Lea', nickname: '' } : null });
  return b;
}

describe('entity QR dialog', () => {
  it('shows the link and its scans, regenerates, and asks a signed-out user to sign in', async () => {
    const b = await setup();
    const link = (token: string, scans: number) => ({ token, owner_id: 7, entity_type: 'profile', entity_id: '7', label: 'Lea', scan_count: scans, created_at: '2026-12-29T08:00:00Z' });
    b.handle('qu3nzo_qr_get_or_create', () => link('0123456789abcdef', 1)).handle('qu3nzo_qr_regenerate', () => link('fedcba9876543210', 0));
    const { EntityQrDialog } = await import('./QrCodes');
    const view = render(<EntityQrDialog open onClose={() => undefined} entityType="profile" entityId="7" title="Lea" />);
    await screen.findByText('qu3nzo://q/0123456789abcdef');
    expect(screen.getByTestId('qr-scans').textContent).toBe('1 scan');
    expect(screen.getByText('QR profil')).toBeTruthy();
    fireEvent.click(screen.getByTestId('qr-regenerate'));
    await screen.findByText('qu3nzo://q/fedcba9876543210');
    expect(screen.getByTestId('qr-scans').textContent).toBe('0 scan');
    expect(b.callsOf('qu3nzo_qr_regenerate')[0]).toMatchObject({ entityType: 'profile', entityId: '7', label: 'Lea' });
    view.unmount();
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: null });
    render(<EntityQrDialog open onClose={() => undefined} entityType="group" entityId="3" title="G" />);
    await screen.findByText('Connecte-toi pour générer un QR.');
  });
});

describe('scanner', () => {
  it('refuses what is not a Qu3nzo link, opens a scanned profile and closes', async () => {
    const b = await setup();
    b.handle('qu3nzo_qr_lookup', () => ({ token: '0123456789abcdef', owner_id: 42, entity_type: 'profile', entity_id: '42', label: null, scan_count: 1 }));
    const { useQrScannerStore } = await import('./scannerStore');
    const { useProfilesStore } = await import('../stores/profiles');
    const { default: QrScanner } = await import('./Scanner');
    useQrScannerStore.getState().setOpen(true);
    render(<QrScanner />);
    const input = screen.getByTestId('qr-scanner-input');
    fireEvent.change(input, { target: { value: 'https://exemple.fr/0123456789abcdef' } });
    fireEvent.click(screen.getByTestId('qr-scanner-open'));
    await screen.findByText('QR Qu3nzo non reconnu.');
    expect(b.callsOf('qu3nzo_qr_lookup')).toHaveLength(0);
    fireEvent.change(input, { target: { value: 'vu sur qu3nzo://q/0123456789ABCDEF !' } });
    fireEvent.click(screen.getByTestId('qr-scanner-open'));
    await waitFor(() => expect(useQrScannerStore.getState().open).toBe(false));
    expect(b.callsOf('qu3nzo_qr_lookup')[0]).toEqual({ token: '0123456789abcdef' });
    expect(useProfilesStore.getState().modalUserId).toBe('42');
  });

  it('shows the refusal of an unknown token in the dialog', async () => {
    const b = await setup();
    b.fail('qu3nzo_qr_lookup', 'QR inconnu.');
    const { useQrScannerStore } = await import('./scannerStore');
    const { default: QrScanner } = await import('./Scanner');
    useQrScannerStore.getState().setOpen(true);
    render(<QrScanner />);
    fireEvent.change(screen.getByTestId('qr-scanner-input'), { target: { value: '0123456789abcdef' } });
    fireEvent.click(screen.getByTestId('qr-scanner-open'));
    await screen.findByText('QR inconnu.');
    expect(useQrScannerStore.getState().open).toBe(true);
  });
});
