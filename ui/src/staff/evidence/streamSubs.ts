// The stream subtitles: the viewer's caption settings (saved) and the live
// cues and video tracks of the stream being watched (kept for this window).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface Cue { tsStartMs: number; text: string; sourceLang?: string | null }
export interface LiveCue { cue: Cue }
export interface VodTrack { lang: string; url: string }

export const LIVE_CUES_KEPT = 20;
export const STREAM_SUBS_KEY = 'qu3nzo.streamSubs.v1';

interface StreamSubsState {
  ccEnabled: boolean;
  preferredLang: string;
  liveCues: LiveCue[];
  liveSinceMs: number;
  vodTracks: VodTrack[];
  vodCurrentText: string;
  vodCurrentLang: string | null;
  pollingStreamId: string | null;
  actions: {
    setCcEnabled(v: boolean): void;
    setPreferredLang(lang: string): void;
    setVodTracks(tracks: VodTrack[]): void;
    setVodCurrent(text: string, lang: string | null): void;
    setPollingStreamId(id: string | null): void;
    /** Adds cues, keeping the last twenty. */
    addLiveCues(cues: LiveCue[]): void;
    resetLive(): void;
  };
}

export const useStreamSubsStore = create<StreamSubsState>()(
  persist(
    (set) => ({
      ccEnabled: false,
      preferredLang: 'fr',
      liveCues: [],
      liveSinceMs: 0,
      vodTracks: [],
      vodCurrentText: '',
      vodCurrentLang: null,
      pollingStreamId: null,
      actions: {
        setCcEnabled: (ccEnabled) => set({ ccEnabled }),
        setPreferredLang: (preferredLang) => set({ preferredLang }),
        setVodTracks: (vodTracks) => set({ vodTracks }),
        setVodCurrent: (vodCurrentText, vodCurrentLang) => set({ vodCurrentText, vodCurrentLang }),
        setPollingStreamId: (pollingStreamId) => set({ pollingStreamId }),
        addLiveCues: (cues) =>
          set((s) => {
            if (cues.length === 0) return s;
            const liveSinceMs = cues.reduce((m, c) => Math.max(m, Number(c.cue.tsStartMs) || 0), s.liveSinceMs);
            return { liveCues: [...s.liveCues, ...cues].slice(-LIVE_CUES_KEPT), liveSinceMs };
          }),
        resetLive: () => set({ liveCues: [], liveSinceMs: 0 }),
      },
    }),
    persisted<StreamSubsState, { ccEnabled: boolean; preferredLang: string }>(STREAM_SUBS_KEY, 0, (s) => ({ ccEnabled: s.ccEnabled, preferredLang: s.preferredLang })),
  ),
);
