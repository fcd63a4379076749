// The user's own live stream as the shell sees it: whether it is on air,
// which game it shows, its audience and its microphone. The streaming
// screens drive it; the presence logic reads `status`.
import { create } from 'zustand';
import { useMicrophoneStore } from './microphone';

export type LiveStatus = 'idle' | 'connecting' | 'live';
export interface LiveFollower { id: string; [k: string]: unknown }
/** Set by the streaming screens when their audio graph owns the microphone. */
export interface LiveAudioControls { setMicMuted(muted: boolean): void; setAudioMuted?(muted: boolean): void }

export const MAX_FOLLOWERS = 200;

interface LiveStreamState {
  status: LiveStatus;
  game: string | null;
  viewers: number;
  streamId: string | null;
  startedAt: number | null;
  signaling: unknown;
  localStream: MediaStream | null;
  followers: LiveFollower[];
  network: unknown;
  micMuted: boolean;
  audioMuted: boolean;
  audioControls: LiveAudioControls | null;
  actions: {
    setStatus(status: LiveStatus, game?: string | null): void;
    /** On air: a fresh audience, network record and unmuted audio. */
    setLive(streamId: string | null, game?: string | null): void;
    setViewers(n: number): void;
    setSignaling(s: unknown): void;
    setLocalStream(s: MediaStream | null): void;
    addFollower(f: LiveFollower): void;
    setNetwork(n: unknown): void;
    setMicMuted(muted: boolean): void;
    setAudioMuted(muted: boolean): void;
    setAudioControls(c: LiveAudioControls | null): void;
    reset(): void;
  };
}

const defaults = () => ({
  status: 'idle' as LiveStatus,
  game: null as string | null,
  viewers: 0,
  streamId: null as string | null,
  startedAt: null as number | null,
  signaling: null as unknown,
  localStream: null as MediaStream | null,
  followers: [] as LiveFollower[],
  network: null as unknown,
  micMuted: false,
  audioMuted: false,
  audioControls: null as LiveAudioControls | null,
});

export const useLiveStreamStore = create<LiveStreamState>()((set, get) => ({
  ...defaults(),
  actions: {
    setStatus: (status, game = null) => set({ status, game }),
    setLive: (streamId, game = null) =>
      set({ status: 'live', streamId, game, startedAt: Date.now(), followers: [], network: null, micMuted: false, audioMuted: false }),
    setViewers: (viewers) => set({ viewers }),
    setSignaling: (signaling) => set({ signaling }),
    setLocalStream: (localStream) => set({ localStream }),
    addFollower: (f) => set((s) => ({ followers: [f, ...s.followers.filter((x) => x.id !== f.id)].slice(0, MAX_FOLLOWERS) })),
    setNetwork: (network) => set({ network }),
    setMicMuted: (muted) => {
      const { audioControls, localStream } = get();
      if (audioControls) audioControls.setMicMuted(muted);
      else for (const track of localStream?.getAudioTracks() ?? []) track.enabled = !muted;
      set({ micMuted: muted });
    },
    setAudioMuted: (audioMuted) => {
      get().audioControls?.setAudioMuted?.(audioMuted);
      set({ audioMuted });
    },
    setAudioControls: (audioControls) => set({ audioControls }),
    reset: () => set(defaults()),
  },
}));

// The shell's microphone switch (the tray's "mute" item) reaches a live
// broadcast's microphone.
useMicrophoneStore.subscribe((s, prev) => {
  if (s.muted === prev.muted) return;
  const live = useLiveStreamStore.getState();
  if (live.status === 'live' && live.micMuted !== s.muted) live.actions.setMicMuted(s.muted);
});
