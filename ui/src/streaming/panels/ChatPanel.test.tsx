import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { useToastStore } from '../../shell/stores/toast';
import { ChatPanel } from './ChatPanel';
import { useStreamChatStore, type ChatMessage } from './chatStore';
import { usePanelsUiStore } from './ui';

initI18n();

const line = (id: string, user: string, content: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id, platform: 'twitch', channel: 's-1', user, displayName: user, color: null, usernameStyle: null, badges: [], content, ts: 0,
  isMod: false, isSubscriber: false, isBroadcaster: false, ...extra,
});
const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);

beforeEach(() => {
  localStorage.clear();
  useToastStore.setState({ toasts: [] });
  useStreamChatStore.setState({ messages: [], mutedUsers: [], banWords: [], slowmodeMs: 0, lastUserTs: {} });
  useStreamChatStore.getState().actions.setSlot('twitch', { channel: 's-1', status: 'open', errorMessage: null });
});
afterEach(cleanup);

describe('chat panel', () => {
  it('shows the lines with their marks and emotes, hides a muted viewer and takes commands without sending them', async () => {
    const chat = useStreamChatStore.getState().actions;
    chat.mute('troll');
    chat.receive(line('1', 'Ana', 'bienvenue :gg:', { isBroadcaster: true, subMonths: 3 }));
    chat.receive(line('2', 'troll', 'spam'));
    render(<ChatPanel />);
    const rows = screen.getAllByTestId('studio-chat-line');
    expect(rows[0]!.textContent).toContain('📺');
    expect(rows[0]!.textContent).toContain('⭐');
    expect(rows[0]!.textContent).toContain('🏆');
    expect(rows[1]!.getAttribute('data-hidden')).toBe('mute');
    expect(screen.getByText('live')).toBeTruthy();
    fireEvent.change(screen.getByTestId('studio-chat-input'), { target: { value: '/slow 2.6' } });
    await act(async () => fireEvent.click(screen.getByTestId('studio-chat-send')));
    expect(toasts()).toEqual([['Slowmode activé', '3s par utilisateur']]);
    expect(useStreamChatStore.getState().slowmodeMs).toBe(3000);
    fireEvent.change(screen.getByTestId('studio-chat-input'), { target: { value: 'salut' } });
    await act(async () => fireEvent.click(screen.getByTestId('studio-chat-send')));
    expect(toasts()[1]).toEqual(['Pas connecté', "Connecte-toi à un stream d'abord."]);
  });

  it('hides the send box until the chat is open and shows the error', () => {
    useStreamChatStore.getState().actions.setSlot('twitch', { status: 'error', errorMessage: 'stream_id requis' });
    render(<ChatPanel />);
    expect(screen.queryByTestId('studio-chat-input')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('stream_id requis');
    expect(screen.getByText('Aucun message — connecte-toi à une chaîne pour démarrer.')).toBeTruthy();
  });

  it('opening chat, badges or polls closes the two others', () => {
    const ui = usePanelsUiStore.getState().actions;
    ui.toggleSide('chat');
    ui.toggleSide('badges');
    expect(usePanelsUiStore.getState().side).toBe('badges');
    ui.toggleSide('polls');
    expect(usePanelsUiStore.getState().side).toBe('polls');
    ui.toggleSide('polls');
    expect(usePanelsUiStore.getState().side).toBeNull();
  });
});
