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
/** The catalogue as it stands on first use; ages count from `now`. */
export function defaultTrophies(now: number): Trophy[] {
  const t = (id: string, name: string, description: string, game: string, rarity: Rarity, emoji: string, daysAgo: number | null, progress = 1): Trophy =>
    ({ id, name, description, game, rarity, emoji, unlockedAt: daysAgo === null ? null : now - daysAgo * DAY, progress: daysAgo === null ? progress : 1 });
  return [
    t('cs2-ace', 'Ace solo', 'Élimine les cinq adversaires d’un round à toi seul.', 'cs2', 'epic', '🎯', 720),
    t('cs2-clutch', 'Clutch 1v3', 'Remporte un round seul contre trois.', 'cs2', 'rare', '🔥', 95),
    t('cs2-headshots', 'Cent headshots', 'Cumule cent éliminations à la tête.', 'cs2', 'common', '💥', null, 0.64),
    t('val-radiant', 'Rang Radiant', 'Atteins le rang le plus haut en compétition.', 'valorant', 'legendary', '👑', null, 0.42),
    t('val-first-blood', 'Premier sang', 'Ouvre le score de dix rounds.', 'valorant', 'common', '🩸', 12),
    t('mc-ender-dragon', 'Slayer du Dragon', 'Terrasse le dragon de l’End.', 'minecraft', 'epic', '🐉', 1300),
    t('mc-diamonds', 'Mineur de diamants', 'Extrais tes premiers diamants.', 'minecraft', 'common', '💎', 2000),
    t('fn-victory', 'Victoire royale', 'Sois le dernier debout.', 'fortnite', 'rare', '🏆', 40),
    t('apex-champion', 'Champion de l’arène', 'Remporte une partie en escouade.', 'apex', 'rare', '🛡️', null, 0.2),
    t('rl-hat-trick', 'Coup du chapeau', 'Marque trois buts dans le même match.', 'rocketleague', 'common', '⚽', 3),
    t('rust-raid', 'Raid réussi', 'Fais tomber une base ennemie.', 'rust', 'epic', '🧨', null, 0),
    t('qz-legend', 'Légende Qu3nzo', 'Sois présent à dix tournois de la communauté.', 'qu3nzo', 'legendary', '🌟', 400),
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
