// The voice-translation entries of this window (what the voice subtitles
// transcribed, per speaking peer): the last 24, never saved. The report
// evidence reads them; nothing records them until voice subtitles run.
import { create } from 'zustand';

export interface VoiceEntry { peerId: string; tsMs: number; transcript: string; sourceLang?: string | null }
export const VOICE_ENTRIES_KEPT = 24;

interface VoiceEntriesState {
  entries: VoiceEntry[];
  push(entry: VoiceEntry): void;
  clear(): void;
}

export const useVoiceEntriesStore = create<VoiceEntriesState>()((set) => ({
  entries: [],
  push: (entry) => set((s) => ({ entries: [...s.entries.slice(-(VOICE_ENTRIES_KEPT - 1)), entry] })),
  clear: () => set({ entries: [] }),
}));
