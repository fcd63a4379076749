// Voice memos: recordings saved to a temporary file and transcribed, kept
// (at most 50, newest first) with the chosen provider, model and language.
// The audio itself lives only in memory for the page's life.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { errorText } from '../../shell/bridge';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { voiceMemoApi } from '../api';

export type MemoStatus = 'processing' | 'ready' | 'failed';
export interface VoiceCapture {
  id: string;
  createdAt: number;
  blobUrl: string | null;
  tempPath: string | null;
  durationMs: number;
  transcript: string | null;
  language: string | null;
  provider: string;
  model: string;
  status: MemoStatus;
  error: string | null;
  recipient: string | null;
}

export const MEMO_LIMIT = 50;
export const PROVIDERS = ['local', 'groq', 'openai', 'google'] as const;
export type MemoProvider = (typeof PROVIDERS)[number];
export const DEFAULT_MODEL: Record<MemoProvider, string> = { groq: 'whisper-large-v3-turbo', openai: 'whisper-1', google: 'latest_short', local: 'base' };
export const MEMO_LANGUAGES = ['auto', 'fr', 'en', 'es', 'de', 'it'];

export const newCaptureId = () => `vdm-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;

/** Mono 16 kHz samples of an audio file, as the local model takes them. */
export async function monoSamples(bytes: Uint8Array): Promise<number[]> {
  const decoder = new AudioContext();
  try {
    const decoded = await decoder.decodeAudioData(bytes.slice().buffer);
    const length = Math.max(1, Math.ceil(decoded.duration * 16000));
    const offline = new OfflineAudioContext(1, length, 16000);
    const source = offline.createBufferSource();
    source.buffer = decoded;
    source.connect(offline.destination);
    source.start();
    const rendered = await offline.startRendering();
    return Array.from(rendered.getChannelData(0));
  } finally {
    void decoder.close().catch(() => undefined);
  }
}

async function transcribe(c: VoiceCapture, path: string, lang: string): Promise<{ text: string; language: string | null }> {
  const answer = c.provider === 'local'
    ? await voiceMemoApi.transcribeLocal(c.model, await monoSamples(Uint8Array.from(await voiceMemoApi.readBytes(path))), lang)
    : await voiceMemoApi.transcribeApi(c.provider, c.model, path, lang);
  return { text: answer.text, language: answer.language };
}

interface VoiceDmState {
  captures: VoiceCapture[];
  provider: MemoProvider;
  model: string;
  language: string;
  recipient: string;
  actions: {
    setProvider(p: MemoProvider): void;
    setModel(m: string): void;
    setLanguage(l: string): void;
    setRecipient(r: string): void;
    /** Saves and transcribes a finished recording. */
    addRecording(blob: Blob, ext: string, durationMs: number): Promise<void>;
    retranscribe(id: string): Promise<void>;
    remove(id: string): void;
  };
}

export const useVoiceDmStore = keepPerAccount(create<VoiceDmState>()(
  persist(
    (set, get) => {
      const patch = (id: string, change: Partial<VoiceCapture>) => set((s) => ({ captures: s.captures.map((c) => (c.id === id ? { ...c, ...change } : c)) }));
      const run = async (c: VoiceCapture, path: string) => {
        try {
          const { text, language: detected } = await transcribe(c, path, get().language);
          patch(c.id, { status: 'ready', transcript: text, language: detected, error: null });
        } catch (e) {
          patch(c.id, { status: 'failed', error: `Transcription échouée : ${errorText(e)}` });
        }
      };
      return {
        captures: [],
        provider: 'local',
        model: DEFAULT_MODEL.local,
        language: 'auto',
        recipient: '',
        actions: {
          setProvider: (provider) => set({ provider, model: DEFAULT_MODEL[provider] }),
          setModel: (model) => set({ model }),
          setLanguage: (l) => set({ language: MEMO_LANGUAGES.includes(l) ? l : 'auto' }),
          setRecipient: (recipient) => set({ recipient }),
          addRecording: async (blob, ext, durationMs) => {
            const s = get();
            const capture: VoiceCapture = {
              id: newCaptureId(),
              createdAt: Date.now(),
              blobUrl: URL.createObjectURL(blob),
              tempPath: null,
              durationMs,
              transcript: null,
              language: null,
              provider: s.provider,
              model: s.model,
              status: 'processing',
              error: null,
              recipient: s.recipient.trim() || null,
            };
            set({ captures: [capture, ...s.captures].slice(0, MEMO_LIMIT) });
            let path: string;
            try {
              path = await voiceMemoApi.saveBlob(Array.from(new Uint8Array(await blob.arrayBuffer())), ext);
            } catch (e) {
              patch(capture.id, { status: 'failed', error: `Sauvegarde mémo échouée : ${errorText(e)}` });
              return;
            }
            patch(capture.id, { tempPath: path });
            await run({ ...capture, tempPath: path }, path);
          },
          retranscribe: async (id) => {
            const c = get().captures.find((x) => x.id === id);
            if (!c?.tempPath) throw new Error('Le fichier temporaire n’est plus disponible — réenregistre.');
            patch(id, { status: 'processing', error: null });
            await run(c, c.tempPath);
          },
          remove: (id) => set((s) => ({ captures: s.captures.filter((c) => c.id !== id) })),
        },
      };
    },
    persistedForAccount<VoiceDmState, Omit<VoiceDmState, 'actions'>>('qu3nzo:voice-dm:v1', 1, (s) => ({
      // The in-memory audio never outlives the page.
      // A transcription cut short by closing the page is not running any more.
      captures: s.captures.map((c) => ({ ...c, blobUrl: null, ...(c.status === 'processing' ? { status: 'failed' as const, error: 'Transcription échouée' } : {}) })),
      provider: s.provider,
      model: s.model,
      language: s.language,
      recipient: s.recipient,
    })),
  ),
));
