import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { usePermissionsStore } from '../accounts';
import { installBridgeDouble } from '../shell/bridge/double';
import { initI18n } from '../shell/i18n';
import { useAuthStore } from '../shell/stores/auth';
import { useToastStore } from '../shell/stores/toast';
import { Verifications } from './screens/Verifications';

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
  usePermissionsStore.setState({ tier: 'normal', staffRole: null });
});

const request = (over: Record<string, unknown>) => ({ id: 3, user_id: 9, pseudo: 'ana', category: 'creator', reason: 'r'.repeat(40), social_link: 'https://twitch.tv/ana', status: 'pending', rejection_reason: null, created_at: new Date().toISOString(), ...over });

describe('verification screen', () => {
  it('tells an official account it is verified without asking the back end', () => {
    usePermissionsStore.setState({ tier: 'official' });
    const bridge = installBridgeDouble();
    render(<Verifications />);
    expect(screen.getByText('Compte déjà vérifié')).toBeTruthy();
    expect(bridge.calls).toEqual([]);
  });

  it('shows the last refusal above the form and sends once the reason is long enough', async () => {
    const bridge = installBridgeDouble()
      .handle('verification_my_latest', () => request({ status: 'rejected', rejection_reason: 'Lien mort' }))
      .handle('verification_submit', () => request({}))
      .handle('activity_track', () => null);
    render(<Verifications />);
    expect(await screen.findByText('Motif : Lien mort.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Lien public (Twitch, YouTube, site, etc.)'), { target: { value: 'https://twitch.tv/zed' } });
    fireEvent.change(screen.getByLabelText(/Raison/), { target: { value: 'x'.repeat(29) } });
    expect((screen.getByTestId('verif-submit') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Raison (30–280 caractères) · 29/280')).toBeTruthy();
    fireEvent.change(screen.getByLabelText(/Raison/), { target: { value: ` ${'x'.repeat(30)} ` } });
    fireEvent.click(screen.getByTestId('verif-submit'));
    await waitFor(() => expect(bridge.callsOf('verification_submit')).toEqual([{ token: 'tok', reason: 'x'.repeat(30), socialLink: 'https://twitch.tv/zed', category: 'creator' }]));
  });

  it('lets staff reject with an empty reason and approve their own request', async () => {
    usePermissionsStore.setState({ staffRole: 'admin', tier: 'normal' });
    const rows = [request({ id: 3, pseudo: 'ana' }), request({ id: 4, user_id: 7, pseudo: 'Zed' })];
    const bridge = installBridgeDouble()
      .handle('verification_pending_count', () => 2)
      .handle('verification_my_latest', () => null)
      .handle('verification_list_admin', () => rows)
      .handle('verification_reject', () => request({ status: 'rejected' }))
      .handle('verification_approve', () => request({ id: 4, user_id: 7, status: 'approved' }));
    render(<Verifications />);
    fireEvent.click(await screen.findByRole('tab', { name: /Admin/ }));
    await screen.findByTestId('verif-admin-list');
    fireEvent.click(document.querySelector('[data-request-id="3"] [data-testid="verif-reject"]')!);
    fireEvent.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(bridge.callsOf('verification_reject')).toEqual([]);
    fireEvent.click(document.querySelector('[data-request-id="3"] [data-testid="verif-reject"]')!);
    fireEvent.click(screen.getAllByRole('button', { name: 'Refuser' }).at(-1)!);
    await waitFor(() => expect(bridge.callsOf('verification_reject')).toEqual([{ token: 'tok', id: 3, rejectionReason: '' }]));
    fireEvent.click(document.querySelector('[data-request-id="4"] [data-testid="verif-approve"]')!);
    await waitFor(() => expect(usePermissionsStore.getState().tier).toBe('official'));
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['Demande de ana refusée', 'Zed promu Officiel']);
  });
});
