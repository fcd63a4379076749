import { create } from 'zustand';
import { persist } from 'zustand/middleware';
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

/** A `profile_get` row (snake_case) as a stored profile; missing texts stay
 *  empty and an unreadable join date becomes now. */
export function profileFromRow(row: Record<string, unknown>, fallbackId = ''): Profile {
  const str = (v: unknown) => (typeof v === 'string' ? v : '');
  const pseudo = str(row.pseudo);
  const nickname = str(row.nickname).trim();
  const joined = Date.parse(str(row.joined_at));
  const userId = row.user_id === undefined || row.user_id === null ? fallbackId : String(row.user_id);
  return {
    ...minimalProfile(userId, pseudo),
    nickname: nickname || pseudo,
    avatarUrl: str(row.avatar_url),
    bannerUrl: str(row.banner_url),
    bio: str(row.bio),
    country: str(row.country),
    city: str(row.city),
    joinedAt: Number.isFinite(joined) ? joined : Date.now(),
    tier: str(row.tier) || 'normal',
    usernameStyle: typeof row.username_style === 'string' ? row.username_style : null,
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
