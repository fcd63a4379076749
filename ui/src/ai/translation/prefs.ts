// The translation preferences of this device ("qu3nzo.translationPrefs.v1")
// and the voice-translation settings ("qu3nzo.voiceTranslation.v1").
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { LANG_KEY, isLanguage } from '../../shell/i18n';

export const PREFS_KEY = 'qu3nzo.translationPrefs.v1';
export const VOICE_KEY = 'qu3nzo.voiceTranslation.v1';
export const DEFAULT_OLLAMA_MODEL = 'qwen2.5:1.5b';

/** The stored interface language when supported, else the browser's first
 *  two letters when supported, else French. */
export function defaultTargetLang(): string {
  try {
    const stored = localStorage.getItem(LANG_KEY);
    if (isLanguage(stored)) return stored;
  } catch {
    /* no storage: fall through */
  }
  const browser = typeof navigator !== 'undefined' ? (navigator.language || '').slice(0, 2).toLowerCase() : '';
  return isLanguage(browser) ? browser : 'fr';
}

interface TranslationPrefs {
  alwaysTranslateEnabled: boolean;
  sourceLang: string;
  targetLang: string;
  showOriginal: boolean;
  ollamaModel: string;
  actions: {
    setAlwaysTranslate(on: boolean): void;
    setSourceLang(code: string): void;
    setTargetLang(code: string): void;
    setShowOriginal(on: boolean): void;
    setOllamaModel(name: string): void;
  };
}

export const useTranslationPrefs = create<TranslationPrefs>()(
  persist(
    (set) => ({
      alwaysTranslateEnabled: false,
      sourceLang: 'auto',
      targetLang: defaultTargetLang(),
      showOriginal: true,
      ollamaModel: DEFAULT_OLLAMA_MODEL,
      actions: {
        setAlwaysTranslate: (alwaysTranslateEnabled) => set({ alwaysTranslateEnabled }),
        setSourceLang: (sourceLang) => set({ sourceLang }),
        setTargetLang: (targetLang) => set({ targetLang }),
        setShowOriginal: (showOriginal) => set({ showOriginal }),
        setOllamaModel: (ollamaModel) => set({ ollamaModel }),
      },
    }),
    {
      name: PREFS_KEY,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ alwaysTranslateEnabled, sourceLang, targetLang, showOriginal, ollamaModel }) => ({ alwaysTranslateEnabled, sourceLang, targetLang, showOriginal, ollamaModel }),
    },
  ),
);

export interface VoiceEntry { id: string; at: number; transcript: string; translation: string | null; lang: string | null }
const KEEP_ENTRIES = 24;

interface VoiceTranslationState {
  enabled: boolean;
  targetLang: string;
  ttsEnabled: boolean;
  aiProvider: string;
  aiModel: string;
  whisperProvider: string;
  whisperModel: string;
  entries: VoiceEntry[];
  busy: boolean;
  actions: {
    setEnabled(on: boolean): void;
    setTargetLang(code: string): void;
    setTtsEnabled(on: boolean): void;
    setAiProvider(id: string): void;
    setAiModel(id: string): void;
    setWhisperProvider(id: string): void;
    setWhisperModel(id: string): void;
    pushEntry(entry: VoiceEntry): void;
    clearEntries(): void;
    setBusy(busy: boolean): void;
  };
}

export const useVoiceTranslation = create<VoiceTranslationState>()(
  persist(
    (set) => ({
      enabled: false,
      targetLang: 'fr',
      ttsEnabled: false,
      aiProvider: 'gemini',
      aiModel: 'gemini-2.0-flash',
      whisperProvider: 'openai',
      whisperModel: 'whisper-1',
      entries: [],
      busy: false,
      actions: {
        setEnabled: (enabled) => set({ enabled }),
        setTargetLang: (targetLang) => set({ targetLang }),
        setTtsEnabled: (ttsEnabled) => set({ ttsEnabled }),
        setAiProvider: (aiProvider) => set({ aiProvider }),
        setAiModel: (aiModel) => set({ aiModel }),
        setWhisperProvider: (whisperProvider) => set({ whisperProvider }),
        setWhisperModel: (whisperModel) => set({ whisperModel }),
        // The previous 23 stay, the new one comes last.
        pushEntry: (entry) => set((s) => ({ entries: [...s.entries.slice(-(KEEP_ENTRIES - 1)), entry] })),
        clearEntries: () => set({ entries: [] }),
        setBusy: (busy) => set({ busy }),
      },
    }),
    {
      name: VOICE_KEY,
      storage: createJSONStorage(() => localStorage),
      partialize: ({ enabled, targetLang, ttsEnabled, aiProvider, aiModel, whisperProvider, whisperModel }) => ({ enabled, targetLang, ttsEnabled, aiProvider, aiModel, whisperProvider, whisperModel }),
    },
  ),
);
