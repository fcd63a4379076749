import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function mount(before: (b: import('../../shell/bridge/double').BridgeDouble) => void = () => undefined) {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '3', displayName: 'moi', nickname: null }, status: 'connected', hydrated: true } as never);
  b.handle('dm_messages_list', () => [{ id: 1, sender_id: 7, recipient_id: 3, content: 'Salut **toi**', created_at: new Date().toISOString(), read_at: null }])
    .handle('dm_mark_read', () => null)
    .handle('activity_track', () => null)
    .handle('og_scrap_url', () => { throw new Error('pas de carte'); })
    .handle('dm_send', (a) => ({ id: 2, sender_id: 3, recipient_id: 7, content: a?.content, created_at: new Date().toISOString(), read_at: null }));
  before(b);
  // The staff area fills the slot of the report dialog.
  await import('../../staff');
  await (await import('../../shell/slots')).preloadSlot('reportDialog');
  const { ConversationPane } = await import('./ConversationPane');
  const { useToastStore } = await import('../../shell/stores/toast');
  render(<ConversationPane friend={{ userId: '7', pseudo: 'kai', nickname: null, avatarUrl: null }} onBack={() => undefined} />);
  return { b, toasts: useToastStore };
}

describe('conversation pane', () => {
  it('shows the loaded messages in rich text, sends on Enter and keeps Shift+Enter for a line break', async () => {
    const { b } = await mount();
    const bold = await screen.findByText('toi', {}, { timeout: 10000 });
    expect(bold.style.fontWeight).toBe('700');
    expect(b.callsOf('dm_mark_read')).toEqual([{ token: 'tok', peerUserId: 7 }]);
    const input = screen.getByTestId('dm-input') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: 'ligne' } });
    fireEvent.keyDown(input, { key: 'Enter', shiftKey: true });
    expect(b.callsOf('dm_send')).toHaveLength(0);
    fireEvent.keyDown(input, { key: 'Enter' });
    await screen.findByText('ligne');
    expect(b.callsOf('dm_send')).toEqual([{ token: 'tok', recipientId: 7, content: 'ligne' }]);
    // The sent line shows from the store a render before the field is emptied.
    await waitFor(() => expect(input.value).toBe(''));
  });

  it('counts towards 2000 characters and refuses to send beyond', async () => {
    await mount();
    const input = screen.getByTestId('dm-input') as HTMLTextAreaElement;
    fireEvent.change(input, { target: { value: 'a'.repeat(1850) } });
    expect(screen.getByTestId('dm-counter').className).toContain('near');
    fireEvent.change(input, { target: { value: 'a'.repeat(2001) } });
    expect(screen.getByTestId('dm-counter').textContent).toBe('2001/2000');
    expect(screen.getByTestId('dm-counter').className).toContain('over');
    expect((screen.getByTestId('dm-send') as HTMLButtonElement).disabled).toBe(true);
  });

  it('opens the report dialog from the options menu and says "Trop tôt" to a second Wizz', async () => {
    const { toasts } = await mount();
    await screen.findByText('toi', {}, { timeout: 10000 });
    fireEvent.click(screen.getByTestId('dm-more'));
    fireEvent.click(within(screen.getByTestId('dm-menu')).getByText('Signaler / Rapport'));
    expect(await screen.findByRole('dialog')).toBeTruthy();
    act(() => {
      fireEvent.click(screen.getByTestId('wizz-button'));
    });
    act(() => {
      fireEvent.click(screen.getByTestId('wizz-button'));
    });
    expect(toasts.getState().toasts.map((t) => t.title)).toEqual(['⚡ Wizz envoyé à kai', 'Trop tôt']);
  });

  const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  const row = (id: number, content: string) => ({ id, sender_id: 7, recipient_id: 3, content, created_at: new Date().toISOString(), read_at: null });

  it.each([
    { name: 'never read', first: 'fail', shown: [] as string[] },
    { name: 'read once, then failing', first: 'answer', shown: ['Salut'] },
  ])('says why messages could not be read, never that the conversation starts, and reads them once calls answer: $name', async ({ first, shown }) => {
    const { b } = await mount((double) => {
      if (first === 'fail') double.fail('dm_messages_list', lost);
      else double.handle('dm_messages_list', () => [row(1, 'Salut')]);
    });
    const { useDmStore } = await import('../stores/dm');
    if (first === 'answer') {
      await screen.findByText('Salut', {}, { timeout: 10000 });
      b.fail('dm_messages_list', lost);
      await act(() => useDmStore.getState().actions.loadMessages('7'));
    }
    await waitFor(() => expect(useDmStore.getState().loadErrors['7']).toBe(lost));
    // What the pane showed stays; a pane that showed nothing says why.
    expect(screen.queryAllByTestId('dm-message').map((m) => m.textContent)).toEqual(shown);
    expect(screen.queryByTestId('dm-failure')?.textContent ?? null).toBe(shown.length ? null : `Conversation indisponible pour l’instant${lost}`);
    expect(screen.queryByText(/^Début de votre conversation avec/)).toBeNull();
    b.handle('dm_messages_list', () => [row(1, 'Salut'), row(2, 'Tu es là ?')]).handle('friends_list', () => []);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await screen.findByText('Tu es là ?', {}, { timeout: 10000 });
    expect(screen.queryByTestId('dm-failure')).toBeNull();
    expect(useDmStore.getState().loadErrors).toEqual({});
  });

  it('shows the start of a conversation read without any message', async () => {
    await mount((double) => double.handle('dm_messages_list', () => []));
    await screen.findByText(/^Début de votre conversation avec/, {}, { timeout: 10000 });
    expect(screen.queryByTestId('dm-failure')).toBeNull();
  });
});
