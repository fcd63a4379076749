// Whether the user muted the microphone from the shell (the tray's item):
// what captures audio follows it. Not kept: every launch starts unmuted.
import { create } from 'zustand';

interface MicrophoneState {
  muted: boolean;
  setMuted(muted: boolean): void;
  toggle(): void;
}

export const useMicrophoneStore = create<MicrophoneState>()((set, get) => ({
  muted: false,
  setMuted: (muted) => set({ muted }),
  toggle: () => set({ muted: !get().muted }),
}));
