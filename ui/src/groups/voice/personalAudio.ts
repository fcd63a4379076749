// The user's own volume and mute for each member, kept on this device and
// applied to that member's voice in every room.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { clamp, persisted } from '../../shell/stores/persist';

export interface PersonalAudio { volume: number; muted: boolean }
interface PersonalAudioState {
  byUserId: Record<string, PersonalAudio>;
  setVolume(userId: string, volume: number): void;
  setMuted(userId: string, muted: boolean): void;
}

export const DEFAULT_PERSONAL: PersonalAudio = { volume: 1, muted: false };

export const usePersonalAudioStore = create<PersonalAudioState>()(
  persist(
    (set, get) => ({
      byUserId: {},
      setVolume: (userId, volume) => {
        const cur = get().byUserId[userId] ?? DEFAULT_PERSONAL;
        // Steps of 5 %, from silence to twice the volume.
        set({ byUserId: { ...get().byUserId, [userId]: { ...cur, volume: Math.round(clamp(volume, 0, 2) * 20) / 20 } } });
      },
      setMuted: (userId, muted) => {
        const cur = get().byUserId[userId] ?? DEFAULT_PERSONAL;
        set({ byUserId: { ...get().byUserId, [userId]: { ...cur, muted } } });
      },
    }),
    persisted('qu3nzo.member-personal-settings.v1', 1, (s) => ({ byUserId: s.byUserId })),
  ),
);

export const usePersonalAudio = (userId: string): PersonalAudio => usePersonalAudioStore((s) => s.byUserId[userId]) ?? DEFAULT_PERSONAL;
