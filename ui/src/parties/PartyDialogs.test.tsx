import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { candidateRecord, groupParty, memberRecord, signedInBridge } from './testing';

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
    const b = await signedInBridge();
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

describe('the owner tab of the administration', () => {
  it('says why the members could not be read instead of offering nobody, and lists them once calls answer again', async () => {
    const b = await signedInBridge();
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    b.handle('party_roles_list', () => [])
      .handle('party_role_members_list', () => [])
      .handle('friends_list', () => [])
      .fail('group_party_members', lost);
    const { partyFromRow } = await import('./logic');
    const { AdminDialog } = await import('./PartyDialogs');
    const party = partyFromRow(groupParty({ id: 42, title: 'Soirée', host_user_id: 7 }));
    render(<AdminDialog party={party} mask={0} onClose={() => undefined} onChanged={() => undefined} onClosed={() => undefined} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Owner' }));
    const failure = await screen.findByTestId('party-owner-members-failure', {}, { timeout: 20000 });
    expect(failure.textContent).toBe(`Lecture impossible · ${lost}`);
    expect(screen.queryAllByTestId('party-offer-host')).toEqual([]);
    b.handle('group_party_members', () => [memberRecord({ user_id: 7, pseudo: 'moi', is_host: true }), memberRecord({ user_id: 11, pseudo: 'lina' })]);
    // Any call of the session answering again.
    const { invoke } = await import('../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    expect((await screen.findByTestId('party-offer-host', {}, { timeout: 20000 })).getAttribute('data-user-id')).toBe('11');
    expect(screen.queryByTestId('party-owner-members-failure')).toBeNull();
  });
});
