// Cities the user matched on the globe, newest first; the feed reads their
// posts and discovery cards.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export interface MatchedCity { name: string; countryCode: string; country: string; matchedAt: number }
const same = (a: MatchedCity, name: string, code: string) => a.name.toLowerCase() === name.toLowerCase() && a.countryCode.toUpperCase() === code.toUpperCase();

interface MatchedState {
  matched: MatchedCity[];
  actions: { match(c: Omit<MatchedCity, 'matchedAt'>): void; unmatch(name: string, countryCode: string): void; isMatched(name: string, countryCode: string): boolean };
}

export const useMatchedCitiesStore = create<MatchedState>()(
  persist(
    (set, get) => ({
      matched: [],
      actions: {
        match: (c) => set({ matched: [{ ...c, matchedAt: Date.now() }, ...get().matched.filter((m) => !same(m, c.name, c.countryCode))] }),
        unmatch: (name, code) => set({ matched: get().matched.filter((m) => !same(m, name, code)) }),
        isMatched: (name, code) => get().matched.some((m) => same(m, name, code)),
      },
    }),
    persisted('qu3nzo-matched-cities', 0, (s) => ({ matched: s.matched })),
  ),
);
