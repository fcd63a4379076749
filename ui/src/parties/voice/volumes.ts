// The listener's own gain for each person heard in a party voice channel,
// kept on this device: 0 to 2, 1 when never set.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { clamp, persisted } from '../../shell/stores/persist';

interface VoiceUserVolumeState {
  gains: Record<string, number>;
  actions: {
    get(userId: string): number;
    set(userId: string, gain: number): void;
    reset(userId: string): void;
  };
}

export const useVoiceUserVolumeStore = create<VoiceUserVolumeState>()(
  persist(
    (set, get) => ({
      gains: {},
      actions: {
        get: (userId) => get().gains[userId] ?? 1,
        set: (userId, gain) => set({ gains: { ...get().gains, [userId]: clamp(gain, 0, 2) } }),
        reset: (userId) => {
          const { [userId]: _dropped, ...rest } = get().gains;
          set({ gains: rest });
        },
      },
    }),
    persisted('qu3nzo:voiceUserVolume', 1, (s) => ({ gains: s.gains })),
  ),
);

export const useVoiceUserGain = (userId: string): number => useVoiceUserVolumeStore((s) => s.gains[userId] ?? 1);
