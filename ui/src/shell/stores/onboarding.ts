import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';

export const ONBOARDING_STEPS = ['welcome', 'platform', 'account-type', 'globe-tutorial', 'confirm'] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];
export type AccountType = 'personal' | 'association' | 'sports-club';
export const ACCOUNT_TYPES: AccountType[] = ['personal', 'association', 'sports-club'];

interface OnboardingState {
  completed: boolean;
  currentIndex: number;
  accountType: AccountType | null;
  skipped: boolean;
  visible: boolean;
  actions: {
    next(): void;
    prev(): void;
    goTo(index: number): void;
    setAccountType(t: AccountType): void;
    skip(): void;
    finish(): void;
    replay(): void;
    hide(): void;
  };
}

const LAST = ONBOARDING_STEPS.length - 1;
const clampIndex = (i: number) => Math.min(LAST, Math.max(0, Math.trunc(Number.isFinite(i) ? i : 0)));

export const useOnboardingStore = create<OnboardingState>()(
  persist(
    (set, get) => ({
      completed: false,
      currentIndex: 0,
      accountType: null,
      skipped: false,
      visible: true,
      actions: {
        next: () => set({ currentIndex: clampIndex(get().currentIndex + 1) }),
        prev: () => set({ currentIndex: clampIndex(get().currentIndex - 1) }),
        goTo: (i) => set({ currentIndex: clampIndex(i) }),
        setAccountType: (accountType) => set({ accountType }),
        skip: () => set({ completed: true, skipped: true, visible: false }),
        finish: () => set({ completed: true, skipped: false, visible: false }),
        replay: () => set({ visible: true, currentIndex: 0, completed: false, skipped: false }),
        hide: () => set({ visible: false }),
      },
    }),
    persisted('qu3nzo-onboarding-v1', 0, (s) => ({ completed: s.completed, accountType: s.accountType, skipped: s.skipped })),
  ),
);

/** The tutorial shows while it is visible and not completed. */
export const onboardingShown = (s: Pick<OnboardingState, 'visible' | 'completed'>) => s.visible && !s.completed;
