import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { describeModel, formatSize, useOllamaStore } from '../stores/ollama';
import { audioRefusal, formatDuration } from './AIWhisper';

describe('speech studio files', () => {
  it.each([
    ['an extension in capitals', 'Réunion.MP3', null],
    ['a webm recording', 'memo.webm', null],
    ['a text file', 'notes.txt', 'Format non supporté : .txt. Utilise : mp3, mp4, m4a, wav, webm, ogg, flac'],
    ['a name without extension', 'audio', 'Format non supporté : .audio. Utilise : mp3, mp4, m4a, wav, webm, ogg, flac'],
  ])('%s', (_name, file, refusal) => {
    expect(audioRefusal(file)).toBe(refusal);
  });

  it.each([
    [42, '42s'],
    [60, '1min 0s'],
    [125.4, '2min 5s'],
  ])('shows %s seconds as %s', (s, text) => {
    expect(formatDuration(s)).toBe(text);
  });
});

describe('local model store', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    bridge = installBridgeDouble();
    useOllamaStore.setState({ status: 'disconnected', models: [], defaultModel: 'llama3.2:3b', lastError: null, testMessages: [] });
  });

  it('describes known models and guesses the family of others', () => {
    expect(describeModel('llava:7b')).toEqual({ name: 'llava:7b', family: 'llava', sizeMb: 4512, quant: '', capabilities: ['chat', 'vision'] });
    expect(describeModel('gemma2:2b')).toEqual({ name: 'gemma2:2b', family: 'gemma2', sizeMb: 0, quant: '', capabilities: ['chat'] });
    expect([formatSize(142), formatSize(2048), formatSize(4544)]).toEqual(['142 Mo', '2.0 Go', '4.4 Go']);
  });

  it.each([
    ['a server that does not answer', { running: false, version: null, error: 'Connection refused' }, 'Connection refused'],
    ['a stopped server without a reason', { running: false, version: null, error: null }, 'Serveur Ollama injoignable.'],
  ])('reports %s as an error', async (_name, status, error) => {
    bridge.handle('ollama_status', () => status);
    await useOllamaStore.getState().actions.ping();
    expect(useOllamaStore.getState()).toMatchObject({ status: 'error', lastError: error });
    expect(bridge.callsOf('ai_list_models')).toEqual([]);
  });

  it('keeps the default model when listed, else takes the first, and chats only when ready', async () => {
    bridge.handle('ollama_status', () => ({ running: true, version: '0.5.7', error: null })).handle('ai_list_models', () => ['qwen2.5:1.5b', 'mistral:7b']);
    await expect(useOllamaStore.getState().actions.chat(null, 'x')).rejects.toThrow('Serveur Ollama non connecté.');
    await useOllamaStore.getState().actions.ping();
    expect(useOllamaStore.getState()).toMatchObject({ status: 'ready', defaultModel: 'qwen2.5:1.5b' });
    bridge.handle('ai_chat', () => 'salut');
    await useOllamaStore.getState().actions.quickTest('Bonjour ?');
    expect(useOllamaStore.getState().testMessages).toEqual([{ role: 'user', content: 'Bonjour ?' }, { role: 'assistant', content: 'salut' }]);
    expect(bridge.callsOf('ai_chat')[0]).toMatchObject({ provider: 'ollama', model: 'qwen2.5:1.5b', messages: [{ role: 'user', content: 'Bonjour ?' }], temperature: 0.7, maxTokens: 1024 });
  });
});
