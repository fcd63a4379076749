import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';

export type OwnStatus = 'online' | 'away' | 'busy' | 'brb' | 'lunch' | 'phone' | 'invisible' | 'offline';
export type AvatarStatus = 'online' | 'away' | 'dnd' | 'offline';

export const STATUS_INFO: Record<OwnStatus, { label: string; avatar: AvatarStatus; color: string }> = {
  online: { label: 'Disponible', avatar: 'online', color: '#34d399' },
  away: { label: 'Absent', avatar: 'away', color: '#fbbf24' },
  busy: { label: 'Occupé', avatar: 'dnd', color: '#f43f5e' },
  brb: { label: 'Reviens vite', avatar: 'away', color: '#fbbf24' },
  lunch: { label: 'À table', avatar: 'away', color: '#fb923c' },
  phone: { label: 'Au téléphone', avatar: 'dnd', color: '#fb7185' },
  invisible: { label: 'Invisible', avatar: 'offline', color: '#64748b' },
  offline: { label: 'Hors-ligne', avatar: 'offline', color: '#475569' },
};

export const MOOD_SUGGESTIONS = ['🎮', '🔥', '💀', '😎', '😴', '🚀', '🎧', '☕', '🍕', '🏆', '🤔', '😂', '🥶', '🌧', '✨', '⚡'];

interface PresenceState {
  status: OwnStatus;
  personalMessage: string;
  moodEmote: string | null;
  updatedAt: number;
  recentMessages: string[];
  recentMoods: string[];
  actions: {
    setStatus(s: OwnStatus): void;
    setPersonalMessage(text: string): void;
    setMoodEmote(e: string | null): void;
    clear(): void;
  };
}

const defaults = () => ({
  status: 'online' as OwnStatus,
  personalMessage: '',
  moodEmote: null as string | null,
  updatedAt: Date.now(),
  recentMessages: [] as string[],
  recentMoods: [] as string[],
});

export const usePresenceStore = keepPerAccount(create<PresenceState>()(
  persist(
    (set, get) => ({
      ...defaults(),
      actions: {
        setStatus: (status) => set({ status, updatedAt: Date.now() }),
        setPersonalMessage: (text) => {
          const personalMessage = Array.from(text).slice(0, 80).join('');
          const trimmed = personalMessage.trim();
          const recentMessages = trimmed
            ? [trimmed, ...get().recentMessages.filter((m) => m !== trimmed)].slice(0, 5)
            : get().recentMessages;
          set({ personalMessage, recentMessages });
        },
        setMoodEmote: (e) => {
          if (e === null) return set({ moodEmote: null });
          const moodEmote = Array.from(e).slice(0, 4).join('');
          set({ moodEmote, recentMoods: [moodEmote, ...get().recentMoods.filter((m) => m !== moodEmote)].slice(0, 8) });
        },
        clear: () => set(defaults()),
      },
    }),
    persistedForAccount('qu3nzo.presence', 1, ({ actions: _a, ...rest }) => rest),
  ),
));
