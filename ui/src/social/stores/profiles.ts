import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import type { PublicProfile } from '../../generated/social.records';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';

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

/** Ids written "u-" and digits are read without the prefix. */
export const profileIdOf = (id: string) => id.replace(/^u-(\d+)$/, '$1');

/** Tells the screens holding a copy of a profile that it changed. */
export const PROFILE_UPDATED = 'qu3nzo:profile-updated';
export function announceProfileUpdate(userId: string) {
  window.dispatchEvent(new CustomEvent(PROFILE_UPDATED, { detail: { userId } }));
}

export function minimalProfile(userId: string, pseudo: string): Profile {
  return { userId, pseudo, nickname: pseudo, accentHue: 25, avatarUrl: '', emoji: '', bannerUrl: '', bio: '', country: '', city: '', joinedAt: Date.now(), games: [], badges: [] };
}

/** A `profile_get` answer as a stored profile; a blank nickname shows the
 *  pseudo and an unreadable join date becomes now. */
export function profileFromRow(row: PublicProfile): Profile {
  const nickname = row.nickname.trim();
  const joined = Date.parse(row.joined_at);
  return {
    ...minimalProfile(row.user_id, row.pseudo),
    nickname: nickname || row.pseudo,
    avatarUrl: row.avatar_url ?? '',
    bannerUrl: row.banner_url ?? '',
    bio: row.bio ?? '',
    country: row.country ?? '',
    city: row.city ?? '',
    joinedAt: Number.isFinite(joined) ? joined : Date.now(),
    tier: row.tier || 'normal',
    usernameStyle: row.username_style,
  };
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

export const useProfilesStore = keepPerAccount(create<ProfilesState>()(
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
    persistedForAccount('qu3nzo-profiles-v1', 0, (s) => ({ profilesById: s.profilesById })),
  ),
));
