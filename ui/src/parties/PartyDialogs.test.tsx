import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { candidateRecord, groupParty } from './testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('the invitation dialog', () => {
  it.each([
    ['every invitation goes out: it closes', [], true, '2 invitations envoyées'],
    ['one fails: it stays for another try, the candidates read again', [12], false, '1 invitation envoyée'],
  ])('%s', async (_name, failing, closes, toastTitle) => {
    const { initI18n } = await import('../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
    b.handle('party_invite_candidates', () => [candidateRecord({ user_id: 11, pseudo: 'lina' }), candidateRecord({ user_id: 12, pseudo: 'noam' })])
      .handle('party_invite_send', (a) => {
        if ((failing as number[]).includes(Number(a?.toUserId))) throw new Error('Cette personne est déjà dans la partie.');
        return 1;
      });
    const { partyFromRow } = await import('./logic');
    const { InviteDialog } = await import('./PartyDialogs');
    const { useToastStore } = await import('../shell/stores/toast');
    const party = partyFromRow(groupParty({ id: 42, title: 'Soirée', visibility: 'group' }));
    const onClose = vi.fn();
    render(<InviteDialog party={party} onClose={onClose} />);
    for (const pseudo of ['@lina', '@noam']) fireEvent.click((await screen.findByText(pseudo, {}, { timeout: 20000 })).closest('label')!.querySelector('input')!);
    await act(async () => fireEvent.click(screen.getByTestId('party-invite-send')));
    expect(useToastStore.getState().toasts.map((t) => t.title)).toContain(toastTitle);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
    expect(b.callsOf('party_invite_candidates')).toHaveLength(closes ? 1 : 2);
  });
});
