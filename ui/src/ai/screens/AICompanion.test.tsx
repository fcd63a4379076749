import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useSettingsStore } from '../../shell/stores/settings';
import { useGemsWalletStore } from '../../market';
import { useCompanionStore } from '../stores/companion';
import { useOllamaStore } from '../stores/ollama';
import { AICompanion, askCompanion } from './AICompanion';

beforeAll(() => {
  initI18n();
});

describe('companion', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    bridge = installBridgeDouble().handle('ai_chat', (a) => `réponse de ${a?.provider}`).handle('gems_get', () => ({ balance: 9, ledger: [] })).handle('ai_get_key_status', () => true).handle('usage_track', () => null);
    useAuthStore.setState({ token: 'tok' });
    useGemsWalletStore.setState({ balance: 9 });
    useCompanionStore.getState().reset();
    useSettingsStore.getState().actions.set('aiProvider', 'openai');
    useSettingsStore.getState().actions.set('aiModel', 'gpt-4o');
    useOllamaStore.setState({ status: 'ready', defaultModel: 'llama3.2:3b' });
  });
  afterEach(cleanup);

  it('refuses a cloud request at 9 gems before any call', async () => {
    await expect(askCompanion('salut', 'sys')).rejects.toThrow(/^Solde de gems insuffisant/);
    expect(bridge.callsOf('ai_chat')).toEqual([]);
  });

  it('lets a local request through at 9 gems, to the local server with the default model', async () => {
    useCompanionStore.getState().setMode('local');
    expect(await askCompanion('salut', 'sys')).toBe('réponse de ollama');
    expect(bridge.callsOf('ai_chat')).toEqual([
      { token: 'tok', provider: 'ollama', model: 'llama3.2:3b', messages: [{ role: 'system', content: 'sys' }, { role: 'user', content: 'salut' }], temperature: 0.7, maxTokens: 1024 },
    ]);
  });

  it('needs the local server ready in local mode', async () => {
    useCompanionStore.getState().setMode('local');
    useOllamaStore.setState({ status: 'error' });
    await expect(askCompanion('salut', 'sys')).rejects.toThrow('Connecte Ollama d’abord (Apps → Ollama).');
  });

  it('opens with Ctrl+Shift+A, answers with the context in its system prompt, and closes on Escape', async () => {
    useGemsWalletStore.setState({ balance: 50 });
    render(<AICompanion />);
    expect(screen.queryByTestId('ai-companion')).toBeNull();
    fireEvent.keyDown(window, { key: 'A', ctrlKey: true, shiftKey: true });
    fireEvent.change(await screen.findByTestId('ai-companion-input'), { target: { value: 'Une idée de post ?' } });
    fireEvent.click(screen.getByTestId('ai-companion-send'));
    await screen.findByText('réponse de openai');
    const [args] = bridge.callsOf('ai_chat');
    const system = (args?.messages as { content: string }[])[0].content;
    expect(system.startsWith('Tu es le compagnon IA de Qu3nzo, plateforme sociale gaming.\n\nL\'utilisateur est actuellement sur le globe de Qu3nzo.')).toBe(true);
    expect(useCompanionStore.getState().history[0]).toMatchObject({ prompt: 'Une idée de post ?', response: 'réponse de openai', action: 'free' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('ai-companion')).toBeNull();
  });
});
