import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const msg = (id: number, userId: number, content: string, more: Record<string, unknown> = {}) => ({
  id, channel_id: 5, party_id: 1, user_id: userId, author_pseudo: `u${userId}`, author_nickname: null, author_username_style: null, author_avatar: null,
  content, created_at: '2025-01-31T18:04:05Z', edited_at: null, deleted_at: null, reply_to_id: null, reply_to_pseudo: null, reply_to_content: null, ...more,
});

async function setUp(mask: number, rows: unknown[], caps: Record<string, boolean> = { can_view: true, can_send: true, can_voice: true, can_stream: true }) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('party_chat_list', () => rows)
    .handle('party_channel_my_caps', () => caps)
    .handle('party_chat_send', (a) => msg(99, 7, String(a?.content), { reply_to_id: a?.replyToMessageId ?? null }));
  const { ChannelView } = await import('./ChannelView');
  const party = { id: 1, partyType: 'community' } as unknown as import('../logic').Party;
  render(<ChannelView party={party} channel={{ id: 5, name: 'général', kind: 'hybrid', emoji: null, color: null, categoryId: null, position: 0, isDefault: true }} mask={mask} />);
  return b;
}

describe('party chat', () => {
  it('follows the newest message while the reader is at the end, and stays where the reader scrolled up to', async () => {
    let rows = Array.from({ length: 3 }, (_, i) => msg(3 - i, 8, `m${3 - i}`));
    const b = await setUp(2, []);
    b.handle('party_chat_list', () => rows);
    const list = await screen.findByTestId('party-chat-list');
    // The list's geometry, as a laid-out page would give it.
    let top = 0;
    const height = () => 100 + 50 * list.querySelectorAll('[data-testid="party-message"]').length;
    Object.defineProperty(list, 'scrollHeight', { get: height });
    Object.defineProperty(list, 'clientHeight', { get: () => 100 });
    Object.defineProperty(list, 'scrollTop', { get: () => top, set: (v: number) => { top = v; } });
    await waitFor(() => expect(screen.getAllByTestId('party-message')).toHaveLength(3), { timeout: 5000 });
    await waitFor(() => expect(top).toBe(height()), { timeout: 5000 });
    // The page coming back to view reads the chat at once, as its poll would.
    const poll = () => act(() => void document.dispatchEvent(new Event('visibilitychange')));
    // A full page keeps its length: the newest id says a message came.
    rows = [msg(4, 8, 'm4'), ...rows.slice(0, 2)];
    poll();
    await waitFor(() => expect(screen.getByText('m4')).toBeTruthy(), { timeout: 5000 });
    await waitFor(() => expect(top).toBe(height()));
    // Scrolled up to read: the next message does not pull the list down.
    top = 0;
    fireEvent.scroll(list);
    rows = [msg(5, 8, 'm5'), ...rows.slice(0, 2)];
    poll();
    await waitFor(() => expect(screen.getByText('m5')).toBeTruthy(), { timeout: 5000 });
    expect(top).toBe(0);
  }, 20000);

  it('shows messages oldest first with their reply previews and deletions, and sends a reply', async () => {
    const b = await setUp(2, [
      msg(3, 8, '<b>trois</b><img src=x onerror="alert(1)">', { reply_to_id: 1, reply_to_pseudo: 'u7', reply_to_content: '' }),
      msg(2, 8, '', { deleted_at: '2025-01-31T18:05:00Z' }),
      msg(1, 7, 'un', { edited_at: '2025-01-31T18:06:00Z' }),
    ]);
    const items = await screen.findAllByTestId('party-message');
    expect(items.map((i) => i.getAttribute('data-message-id'))).toEqual(['1', '2', '3']);
    expect(within(items[0]).getByText('(modifié)')).toBeTruthy();
    expect(within(items[1]).getByText('Message supprimé.')).toBeTruthy();
    expect(within(items[2]).getByTestId('party-message-reply').textContent).toBe('u7 message supprimé');
    expect(within(items[2]).getByTestId('party-message-content').innerHTML).toBe('<b>trois</b>');
    // Only my own message can be edited; deleting another's needs ADMIN.
    expect(within(items[0]).queryByLabelText('Modifier')).toBeTruthy();
    expect(within(items[2]).queryByLabelText('Modifier')).toBeNull();
    expect(within(items[2]).queryByLabelText('Supprimer')).toBeNull();
    fireEvent.click(within(items[2]).getByLabelText('Répondre'));
    expect(screen.getByTestId('party-chat-replying').textContent).toContain('Réponse à u8');
    const input = screen.getByTestId('party-chat-input');
    input.innerHTML = 'salut <i>toi</i>';
    fireEvent.input(input);
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(b.callsOf('party_chat_send')).toEqual([{ token: 'tok', channelId: 5, content: 'salut <i>toi</i>', replyToMessageId: 3 }]));
    await waitFor(() => expect(screen.getAllByTestId('party-message')).toHaveLength(4));
    expect(screen.queryByTestId('party-chat-replying')).toBeNull();
  });

  it.each([
    ['without the write bit', 1, true],
    ['where the channel reserves writing', 2, false],
  ])('turns the composer off %s', async (_, mask, canSend) => {
    const b = await setUp(mask, [], { can_view: true, can_send: canSend, can_voice: true, can_stream: true });
    await screen.findByText('Aucun message — soit le premier à écrire ici.');
    await waitFor(() => expect(screen.getByTestId('party-composer').getAttribute('data-allowed')).toBe('false'));
    expect(screen.getByText('Écriture non autorisée dans ce salon')).toBeTruthy();
    await act(async () => undefined);
    expect(b.callsOf('party_chat_send')).toEqual([]);
  });

  it('refuses a message longer than 4000 characters without a call', async () => {
    const b = await setUp(2, []);
    await screen.findByText('Aucun message — soit le premier à écrire ici.');
    const input = screen.getByTestId('party-chat-input');
    input.textContent = 'a'.repeat(4001);
    fireEvent.input(input);
    expect(screen.getByText('Trop long (max 4000 caractères de HTML)')).toBeTruthy();
    expect((screen.getByTestId('party-chat-send') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(async () => undefined);
    expect(b.callsOf('party_chat_send')).toEqual([]);
  });
});
