import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';

export interface Profile {
  userId: string;
  pseudo: string;
  nickname: string;
  accentHue: number;
  avatarUrl: string;
  emoji: string;
  bannerUrl: string;
  bio: string;
  country: string;
  city: string;
  joinedAt: number;
  games: unknown[];
  badges: unknown[];
  [k: string]: unknown;
}

export function minimalProfile(userId: string, pseudo: string): Profile {
  return { userId, pseudo, nickname: pseudo, accentHue: 25, avatarUrl: '', emoji: '', bannerUrl: '', bio: '', country: '', city: '', joinedAt: Date.now(), games: [], badges: [] };
}

interface ProfilesState {
  profilesById: Record<string, Profile>;
  openProfileId: string | null;
  modalUserId: string | null;
  actions: {
    setProfile(p: Profile): void;
    updateProfile(id: string, patch: Partial<Profile>): void;
    open(id: string): void;
    close(): void;
    openModal(id: string): void;
    closeModal(): void;
    reset(): void;
  };
}

export const useProfilesStore = create<ProfilesState>()(
  persist(
    (set, get) => ({
      profilesById: {},
      openProfileId: null,
      modalUserId: null,
      actions: {
        setProfile: (p) => set({ profilesById: { ...get().profilesById, [p.userId]: p } }),
        updateProfile: (id, patch) => {
          const cur = get().profilesById[id];
          if (cur) set({ profilesById: { ...get().profilesById, [id]: { ...cur, ...patch } } });
        },
        open: (openProfileId) => set({ openProfileId }),
        close: () => set({ openProfileId: null }),
        openModal: (modalUserId) => set({ modalUserId, openProfileId: modalUserId }),
        closeModal: () => set({ modalUserId: null }),
        reset: () => set({ profilesById: {}, openProfileId: null, modalUserId: null }),
      },
    }),
    persisted('qu3nzo-profiles-v1', 0, (s) => ({ profilesById: s.profilesById })),
  ),
);
