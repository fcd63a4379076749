import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';

export const ONBOARDING_STEPS = ['welcome', 'platform', 'account-type', 'globe-tutorial', 'confirm'] as const;
export type AccountType = 'personal' | 'association' | 'sports-club';

interface OnboardingState {
  completed: boolean;
  currentIndex: number;
  accountType: AccountType | null;
  skipped: boolean;
  visible: boolean;
  actions: {
    next(): void;
    back(): void;
    setAccountType(t: AccountType): void;
    complete(): void;
    skip(): void;
    replay(): void;
  };
}

export const useOnboardingStore = create<OnboardingState>()(
  persist(
    (set, get) => ({
      completed: false,
      currentIndex: 0,
      accountType: null,
      skipped: false,
      visible: true,
      actions: {
        next: () => {
          const i = get().currentIndex + 1;
          if (i >= ONBOARDING_STEPS.length) set({ completed: true, visible: false });
          else set({ currentIndex: i });
        },
        back: () => set({ currentIndex: Math.max(0, get().currentIndex - 1) }),
        setAccountType: (accountType) => set({ accountType }),
        complete: () => set({ completed: true, visible: false }),
        skip: () => set({ completed: true, skipped: true, visible: false }),
        replay: () => set({ completed: false, skipped: false, currentIndex: 0, visible: true }),
      },
    }),
    persisted('qu3nzo-onboarding-v1', 0, (s) => ({ completed: s.completed, accountType: s.accountType, skipped: s.skipped })),
  ),
);
