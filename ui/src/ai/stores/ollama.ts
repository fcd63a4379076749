// The local model server as the front end sees it: its status, installed
// models with their descriptions, a quick test, and the local chat other
// screens use. Settings and the last entries persist; the connection starts
// disconnected on each run.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { aiApi } from '../api';

export type OllamaStatus = 'disconnected' | 'connecting' | 'ready' | 'error';
export interface LocalModel { name: string; family: string; sizeMb: number; quant: string; capabilities: string[] }
export interface TestMessage { role: 'user' | 'assistant'; content: string }
export interface LocalEntry { id: string; fileName: string; size: number; model: string; text: string; at: number }

export const DEFAULT_BASE = 'http://localhost:11434';
export const STATUS_LABELS: Record<OllamaStatus, string> = { disconnected: 'Déconnecté', connecting: 'Connexion…', ready: 'Connecté', error: 'Erreur' };

const KNOWN: Record<string, Omit<LocalModel, 'name'>> = {
  'llama3.2:3b': { family: 'llama', sizeMb: 2048, quant: 'q4_K_M', capabilities: ['chat', 'embeddings'] },
  'mistral:7b': { family: 'mistral', sizeMb: 4352, quant: '', capabilities: ['chat'] },
  'phi3:mini': { family: 'phi', sizeMb: 2350, quant: '', capabilities: ['chat', 'code'] },
  'qwen2.5-coder:7b': { family: 'qwen2.5', sizeMb: 4544, quant: '', capabilities: ['chat', 'code'] },
  'llava:7b': { family: 'llava', sizeMb: 4512, quant: '', capabilities: ['chat', 'vision'] },
};

export const describeModel = (name: string): LocalModel => ({ name, ...(KNOWN[name] ?? { family: name.split(':')[0], sizeMb: 0, quant: '', capabilities: ['chat'] }) });

export const WHISPER_MODELS = [
  { name: 'whisper-tiny', sizeMb: 75, accuracy: 'Précision basse', speed: 'rapide' },
  { name: 'whisper-base', sizeMb: 142, accuracy: 'Précision moyenne', speed: 'rapide' },
  { name: 'whisper-small', sizeMb: 466, accuracy: 'Précision haute', speed: 'équilibré' },
  { name: 'whisper-medium', sizeMb: 1536, accuracy: 'Précision pro', speed: 'lent' },
];

/** Sizes in Mo below 1024, else in Go with one decimal. */
export const formatSize = (mb: number) => (mb < 1024 ? `${mb} Mo` : `${(mb / 1024).toFixed(1)} Go`);

const TEST_KEEP = 10;
const ENTRIES_KEEP = 5;

interface OllamaState {
  baseUrl: string;
  defaultModel: string;
  status: OllamaStatus;
  lastPingAt: number | null;
  lastError: string | null;
  models: LocalModel[];
  testMessages: TestMessage[];
  testStreaming: boolean;
  defaultWhisperModel: string;
  defaultVisionModel: string;
  transcriptions: LocalEntry[];
  visionEntries: LocalEntry[];
  actions: {
    setBaseUrl(url: string): void;
    setDefaultModel(name: string): void;
    ping(): Promise<void>;
    quickTest(question: string): Promise<void>;
    /** The local chat other screens use; rejects unless the server is ready. */
    chat(system: string | null, user: string): Promise<string>;
    addEntry(kind: 'transcriptions' | 'visionEntries', e: LocalEntry): void;
    clearEntries(kind: 'transcriptions' | 'visionEntries'): void;
  };
}

export const useOllamaStore = create<OllamaState>()(
  persist(
    (set, get) => {
      const ask = async (messages: { role: string; content: string }[]) =>
        aiApi.chat({ provider: 'ollama', model: get().defaultModel, temperature: 0.7, maxTokens: 1024 }, messages);
      return {
        baseUrl: DEFAULT_BASE,
        defaultModel: 'llama3.2:3b',
        status: 'disconnected',
        lastPingAt: null,
        lastError: null,
        models: [],
        testMessages: [],
        testStreaming: false,
        defaultWhisperModel: 'whisper-base',
        defaultVisionModel: 'llava:7b',
        transcriptions: [],
        visionEntries: [],
        actions: {
          setBaseUrl: (url) => set({ baseUrl: url.trim() || DEFAULT_BASE }),
          setDefaultModel: (defaultModel) => set({ defaultModel }),
          ping: async () => {
            set({ status: 'connecting', lastError: null });
            try {
              const st = await aiApi.ollamaStatus();
              if (!st?.running) {
                set({ status: 'error', lastError: st?.error || tr('ai.tables.ollama.unreachable', 'Serveur Ollama injoignable.'), lastPingAt: Date.now(), models: [] });
                return;
              }
              let names: string[] = [];
              try {
                const v = await aiApi.listModels('ollama');
                names = Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
              } catch {
                names = [];
              }
              const models = names.map(describeModel);
              const keep = names.includes(get().defaultModel) ? get().defaultModel : (names[0] ?? get().defaultModel);
              set({ status: 'ready', models, defaultModel: keep, lastPingAt: Date.now() });
            } catch (e) {
              set({ status: 'error', lastError: errorText(e) || tr('ai.tables.ollama.unreachable', 'Serveur Ollama injoignable.'), lastPingAt: Date.now() });
            }
          },
          quickTest: async (question) => {
            const q = question.trim();
            if (!q) return;
            if (get().status !== 'ready') throw new Error(tr('ai.tables.ollama.connectFirst', 'Connecte-toi au serveur avant de tester.'));
            set((s) => ({ testMessages: [...s.testMessages, { role: 'user' as const, content: q }].slice(-TEST_KEEP), testStreaming: true }));
            try {
              const answer = await ask([{ role: 'user', content: q }]);
              set((s) => ({ testMessages: [...s.testMessages, { role: 'assistant' as const, content: answer }].slice(-TEST_KEEP) }));
            } finally {
              set({ testStreaming: false });
            }
          },
          chat: async (system, user) => {
            if (get().status !== 'ready') throw new Error(tr('ai.tables.ollama.notConnected', 'Serveur Ollama non connecté.'));
            return ask([...(system ? [{ role: 'system', content: system }] : []), { role: 'user', content: user }]);
          },
          addEntry: (kind, e) => set((s) => ({ [kind]: [e, ...s[kind]].slice(0, ENTRIES_KEEP) }) as Partial<OllamaState>),
          clearEntries: (kind) => set({ [kind]: [] } as Partial<OllamaState>),
        },
      };
    },
    {
      name: 'qu3nzo.ollama.v1',
      partialize: (s) => ({ baseUrl: s.baseUrl, defaultModel: s.defaultModel, defaultWhisperModel: s.defaultWhisperModel, defaultVisionModel: s.defaultVisionModel, transcriptions: s.transcriptions, visionEntries: s.visionEntries }),
    },
  ),
);
