import { beforeEach, describe, expect, it } from 'vitest';
import { paymentsAvailable, useGemsWalletStore } from '../market';
import { AI_REQUEST_COST, canRequest, gate, gateText } from './wallet';

describe('AI gem gate', () => {
  it.each([
    ['managed provider with 9 gems', 'quenzo', 9, false, false],
    ['managed provider with 10 gems', 'quenzo', 10, false, true],
    ['outside provider with 9 gems', 'openai', 9, false, false],
    ['outside provider with 250 gems', 'anthropic', 250, false, true],
    ['local server with no gems', 'ollama', 0, false, true],
    ['local companion mode with 9 gems', 'openai', 9, true, true],
    ['a balance that is not a number', 'openai', Number.NaN, false, false],
  ])('%s', (_name, provider, balance, local, allowed) => {
    expect(canRequest(provider, balance, local)).toBe(allowed);
  });

  beforeEach(() => useGemsWalletStore.setState({ balance: 0 }));

  it('reads the wallet and names the cost when it refuses', () => {
    useGemsWalletStore.setState({ balance: AI_REQUEST_COST - 1 });
    expect(gate('quenzo')).toBe(gateText());
    expect(gate('ollama')).toBeNull();
    useGemsWalletStore.setState({ balance: AI_REQUEST_COST });
    expect(gate('quenzo')).toBeNull();
  });
});

describe('the refusal', () => {
  it.each([
    ['with payments, sends to the wallet', true, 'Solde de gems insuffisant : chaque demande IA coûte 10 gems. Recharge ton wallet pour continuer à utiliser l’IA.'],
    ['without payments, names the free local model and the daily gems', false, 'Solde de gems insuffisant : chaque demande IA coûte 10 gems, et les gems ne s’achètent pas dans ce client. Le modèle local Ollama est gratuit : installe-le depuis l’onglet « Ollama », puis choisis-le comme fournisseur. Des gems te sont aussi crédités chaque jour.'],
  ])('%s', (_name, payments, text) => {
    expect(gateText(payments)).toBe(text);
  });

  it.each([
    ['', false], ['http://127.0.0.1:3000', false], ['https://pay.qu3nzo.test', true],
  ])('payments from the service address "%s": %s', (base, available) => {
    expect(paymentsAvailable(base)).toBe(available);
  });

  it('is the one without payments in a build that names no payment server', () => {
    expect(gateText()).toBe(gateText(false));
  });
});

describe('a question the wallet cannot pay', () => {
  it('is not taken: the chat says why and keeps nothing of it', async () => {
    const { installBridgeDouble } = await import('../shell/bridge/double');
    installBridgeDouble().handle('plugin:sql|execute', () => ({ rowsAffected: 1 })).handle('plugin:sql|select', () => []);
    const { useAiChatStore } = await import('./stores/chat');
    const chat = useAiChatStore.getState().actions;
    useGemsWalletStore.setState({ balance: AI_REQUEST_COST - 5 });
    const id = await chat.create('quenzo');
    const taken = await chat.send('Quel build pour la saison ?', { provider: 'quenzo', model: 'qzn-1', temperature: 0.7, maxTokens: 256 }, false);
    expect(taken).toBe(false);
    expect(useAiChatStore.getState().error).toBe(gateText());
    expect(useAiChatStore.getState().historyByConversation[id]).toEqual([]);
  });
});
