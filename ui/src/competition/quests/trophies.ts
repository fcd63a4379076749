// The trophy wall's local catalogue: kept on this device, nothing unlocks a
// trophy by itself; the wall filters by game and shows or hides locked ones.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { tr } from '../../shell/i18n/tr';
import { fr } from './texts';

export type Rarity = 'common' | 'rare' | 'epic' | 'legendary';
export const RARITY_LABELS: Record<Rarity, string> = fr.trophies.rarities;
export const rarityLabel = (rarity: Rarity) => tr(`trophies.rarities.${rarity}`, RARITY_LABELS[rarity] ?? rarity);
export const TROPHY_GAMES: Record<string, string> = {
  cs2: 'CS2', valorant: 'Valorant', minecraft: 'Minecraft', fortnite: 'Fortnite', apex: 'Apex Legends', rocketleague: 'Rocket League', rust: 'Rust', qu3nzo: 'Qu3nzo',
};

export interface Trophy { id: string; name: string; description: string; game: string; rarity: Rarity; emoji: string; unlockedAt: number | null; progress: number }

const DAY = 86_400_000;
const CATALOGUE = fr.trophies.catalogue;
type CatalogueId = keyof typeof CATALOGUE;

/** A trophy's name and description in the interface's language; a trophy the
 *  catalogue does not know keeps its stored texts. */
export function trophyTexts(trophy: Trophy): { name: string; description: string } {
  if (!Object.hasOwn(CATALOGUE, trophy.id)) return { name: trophy.name, description: trophy.description };
  return { name: tr(`trophies.catalogue.${trophy.id}.name`, trophy.name), description: tr(`trophies.catalogue.${trophy.id}.description`, trophy.description) };
}

/** The catalogue as it stands on first use; ages count from `now`. */
export function defaultTrophies(now: number): Trophy[] {
  const t = (id: CatalogueId, game: string, rarity: Rarity, emoji: string, daysAgo: number | null, progress = 1): Trophy =>
    ({ id, ...CATALOGUE[id], game, rarity, emoji, unlockedAt: daysAgo === null ? null : now - daysAgo * DAY, progress: daysAgo === null ? progress : 1 });
  return [
    t('cs2-ace', 'cs2', 'epic', '🎯', 720),
    t('cs2-clutch', 'cs2', 'rare', '🔥', 95),
    t('cs2-headshots', 'cs2', 'common', '💥', null, 0.64),
    t('val-radiant', 'valorant', 'legendary', '👑', null, 0.42),
    t('val-first-blood', 'valorant', 'common', '🩸', 12),
    t('mc-ender-dragon', 'minecraft', 'epic', '🐉', 1300),
    t('mc-diamonds', 'minecraft', 'common', '💎', 2000),
    t('fn-victory', 'fortnite', 'rare', '🏆', 40),
    t('apex-champion', 'apex', 'rare', '🛡️', null, 0.2),
    t('rl-hat-trick', 'rocketleague', 'common', '⚽', 3),
    t('rust-raid', 'rust', 'epic', '🧨', null, 0),
    t('qz-legend', 'qu3nzo', 'legendary', '🌟', 400),
  ];
}

interface TrophyStore {
  trophies: Trophy[];
  gameFilter: string;
  showLocked: boolean;
  unlockTrophy(id: string): void;
  resetTrophy(id: string): void;
  setGameFilter(game: string): void;
  toggleShowLocked(): void;
  resetAll(): void;
}

export const useTrophiesStore = create<TrophyStore>()(
  persist(
    (set, get) => {
      const update = (id: string, change: (t: Trophy) => Trophy) => set({ trophies: get().trophies.map((t) => (t.id === id ? change(t) : t)) });
      return {
        trophies: defaultTrophies(Date.now()),
        gameFilter: 'all',
        showLocked: true,
        unlockTrophy: (id) => update(id, (t) => ({ ...t, unlockedAt: t.unlockedAt ?? Date.now(), progress: 1 })),
        resetTrophy: (id) => update(id, (t) => ({ ...t, unlockedAt: null, progress: 0 })),
        setGameFilter: (gameFilter) => set({ gameFilter }),
        toggleShowLocked: () => set({ showLocked: !get().showLocked }),
        resetAll: () => set({ trophies: defaultTrophies(Date.now()), gameFilter: 'all', showLocked: true }),
      };
    },
    { name: 'qu3nzo.trophies.v1', partialize: (st) => ({ trophies: st.trophies, gameFilter: st.gameFilter, showLocked: st.showLocked }) },
  ),
);

/** The trophies the wall shows for a filter. */
export function shownTrophies(trophies: Trophy[], gameFilter: string, showLocked: boolean): Trophy[] {
  return trophies.filter((t) => (gameFilter === 'all' || t.game === gameFilter) && (showLocked || t.unlockedAt !== null));
}
