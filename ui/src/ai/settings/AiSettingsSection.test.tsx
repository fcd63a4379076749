import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useSettingsStore } from '../../shell/stores/settings';
import { usePullStore } from '../pull';
import { AiSettingsSection } from './AiSettingsSection';

beforeAll(() => {
  initI18n();
});

describe('Settings › IA', () => {
  let bridge: BridgeDouble;
  let stored: Record<string, string>;
  beforeEach(() => {
    stored = {};
    bridge = installBridgeDouble()
      .handle('ai_get_key_status', (a) => !!stored[String(a?.provider)])
      .handle('ai_set_key', (a) => {
        stored[String(a?.provider)] = String(a?.apiKey);
        return null;
      })
      .handle('ai_delete_key', (a) => {
        delete stored[String(a?.provider)];
        return null;
      })
      .handle('ai_list_models', (a) => (a?.provider === 'openai' ? ['gpt-4o', 'gpt-4o-mini'] : []))
      .handle('ollama_status', () => ({ running: true, version: '0.5.1', error: null }));
    useSettingsStore.getState().actions.set('aiProvider', 'openai');
    useSettingsStore.getState().actions.set('aiModel', 'gpt-4o-mini');
  });
  afterEach(cleanup);

  it('saves the trimmed key, clears the field and only shows that one is stored', async () => {
    render(<AiSettingsSection />);
    const card = await screen.findByTestId('ai-key-openai');
    await waitFor(() => expect(within(card).getByTestId('ai-key-status').textContent).toBe('Aucune clé enregistrée'));
    const field = within(card).getByTestId('ai-key-input') as HTMLInputElement;
    expect(field.type).toBe('password');
    fireEvent.change(field, { target: { value: '  sk-test-123  ' } });
    fireEvent.submit(card);
    await waitFor(() => expect(within(card).getByTestId('ai-key-status').textContent).toBe('Enregistrée sur cet ordinateur'));
    expect(bridge.callsOf('ai_set_key')).toEqual([{ provider: 'openai', apiKey: 'sk-test-123' }]);
    expect(field.value).toBe('');
    expect(document.body.textContent).not.toContain('sk-test-123');
  });

  it('sends nothing for a blank key', async () => {
    render(<AiSettingsSection />);
    const card = await screen.findByTestId('ai-key-openai');
    fireEvent.change(within(card).getByTestId('ai-key-input'), { target: { value: '   ' } });
    fireEvent.submit(card);
    await act(async () => undefined);
    expect(bridge.callsOf('ai_set_key')).toEqual([]);
  });

  it('keeps a listed model and answers the connection test', async () => {
    bridge.handle('ai_test_connection', (a) => `✓ ${a?.provider}/${a?.model} opérationnel`);
    render(<AiSettingsSection />);
    await waitFor(() => expect((screen.getByTestId('ai-settings-model') as HTMLSelectElement).options).toHaveLength(2));
    expect(useSettingsStore.getState().aiModel).toBe('gpt-4o-mini');
    fireEvent.click(screen.getByTestId('ai-test-connection'));
    expect((await screen.findByTestId('ai-test-result')).textContent).toBe('✓ openai/gpt-4o-mini opérationnel');
  });

  it('shows a failed test in red and falls back to the built-in list when the listing fails', async () => {
    bridge.fail('ai_list_models', 'Fournisseur inconnu : mistral').fail('ai_test_connection', "Aucune clé API configurée pour 'mistral'. Configure-la dans Paramètres > IA.");
    useSettingsStore.getState().actions.set('aiProvider', 'mistral');
    render(<AiSettingsSection />);
    await waitFor(() => expect(useSettingsStore.getState().aiModel).toBe('mistral-large-latest'));
    fireEvent.click(screen.getByTestId('ai-test-connection'));
    const r = await screen.findByTestId('ai-test-result');
    expect([r.dataset.ok, r.getAttribute('role')]).toEqual(['false', 'alert']);
  });

  it('rewrites the model to quenzo-default when the managed provider is chosen', async () => {
    useSettingsStore.getState().actions.set('aiModel', 'gpt-4o');
    render(<AiSettingsSection />);
    fireEvent.click(screen.getByTestId('ai-provider-quenzo'));
    await waitFor(() => expect(useSettingsStore.getState().aiModel).toBe('quenzo-default'));
    expect(screen.queryByTestId('ai-key-quenzo')).toBeNull();
  });

  it('ignores a second model download while one runs', async () => {
    let done: () => void = () => undefined;
    bridge.handle('ollama_pull_model', () => new Promise<null>((r) => (done = () => r(null))));
    const first = usePullStore.getState().pull('qwen2.5:1.5b');
    expect(await usePullStore.getState().pull('llama3.2:3b')).toBe(false);
    bridge.emit('ollama-pull-progress', { model: 'qwen2.5:1.5b', status: 'downloading', completed: 5, total: 10, percent: 50 });
    expect(usePullStore.getState().progress?.percent).toBe(50);
    done();
    expect(await first).toBe(true);
    expect(bridge.callsOf('ollama_pull_model')).toEqual([{ name: 'qwen2.5:1.5b' }]);
    expect(usePullStore.getState()).toMatchObject({ model: null, progress: null });
  });
});
