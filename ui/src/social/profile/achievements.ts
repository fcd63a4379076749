// Badges of the platform and per-game achievements. Whether a game
// achievement is earned is derived from the user id and the achievement id,
// so every screen shows the same wall for the same user.
export type Rarity = 'common' | 'rare' | 'epic' | 'legendary';
export const RARITY_LABELS: Record<Rarity, string> = { common: 'Commun', rare: 'Rare', epic: 'Épique', legendary: 'Légendaire' };

export interface BadgeDef { kind: string; label: string; emoji: string; rarity: Rarity; hint: string }
export const BADGES: BadgeDef[] = [
  { kind: 'early-supporter', label: 'Early Supporter', emoji: '🌅', rarity: 'rare', hint: 'Inscrit pendant la phase bêta.' },
  { kind: 'founder', label: 'Founder', emoji: '🏛️', rarity: 'legendary', hint: 'Réservé aux fondateurs de Qu3nzo.' },
  { kind: 'moderator', label: 'Modérateur', emoji: '🛡️', rarity: 'epic', hint: 'Nommé modérateur par un admin.' },
  { kind: 'verified', label: 'Vérifié', emoji: '✔️', rarity: 'rare', hint: "Identité confirmée par l'équipe." },
  { kind: 'streamer', label: 'Streamer', emoji: '🎬', rarity: 'rare', hint: 'Diffuser ≥ 10 heures de live.' },
  { kind: 'pro-player', label: 'Joueur Pro', emoji: '🏆', rarity: 'epic', hint: 'Top 1 % dans un classement officiel.' },
  { kind: 'beta-tester', label: 'Bêta-testeur', emoji: '🧪', rarity: 'common', hint: 'Participer à une bêta publique.' },
  { kind: 'translator', label: 'Traducteur', emoji: '🌐', rarity: 'rare', hint: 'Contribuer ≥ 100 chaînes traduites.' },
  { kind: 'bug-hunter', label: 'Bug Hunter', emoji: '🐛', rarity: 'rare', hint: 'Reporter un bug confirmé et corrigé.' },
  { kind: 'content-creator', label: 'Créateur', emoji: '🎨', rarity: 'common', hint: 'Publier ≥ 50 posts publics.' },
  { kind: 'top-contributor', label: 'Top contributeur', emoji: '⭐', rarity: 'epic', hint: 'Top 10 contributeurs du mois.' },
  { kind: 'legend', label: 'Légende', emoji: '👑', rarity: 'legendary', hint: 'Reconnaissance ultime — admin only.' },
];
export const LOCKED_PROGRESS: Record<string, number> = {
  streamer: 0.42, 'pro-player': 0.18, 'beta-tester': 0.8, translator: 0.05, 'bug-hunter': 0.6, 'content-creator': 0.34, 'top-contributor': 0.22,
};

export interface Provider { id: string; label: string; abbr: string; colour: string }
export const PROVIDERS: Provider[] = [
  { id: 'steam', label: 'Steam', abbr: 'ST', colour: '#66c0f4' },
  { id: 'minecraft', label: 'Minecraft', abbr: 'MC', colour: '#62b47a' },
  { id: 'battlenet', label: 'Battle.net', abbr: 'BN', colour: '#148eff' },
  { id: 'ea', label: 'EA', abbr: 'EA', colour: '#ff4747' },
  { id: 'lol', label: 'League of Legends', abbr: 'LoL', colour: '#c89b3c' },
  { id: 'xbox', label: 'Xbox', abbr: 'XB', colour: '#107c10' },
  { id: 'psn', label: 'PlayStation Network', abbr: 'PS', colour: '#0070d1' },
];

export interface Achievement { id: string; provider: string; label: string; description: string; emoji: string; rarity: Rarity; globalRatio: number }
const a = (provider: string, slug: string, label: string, description: string, emoji: string, rarity: Rarity, globalRatio: number): Achievement =>
  ({ id: `${provider}.${slug}`, provider, label, description, emoji, rarity, globalRatio });
export const GAME_ACHIEVEMENTS: Achievement[] = [
  a('steam', 'first-login', 'Première connexion', 'Lier son compte Steam à Qu3nzo.', '🔗', 'common', 0.92),
  a('steam', 'library-50', 'Collectionneur', 'Posséder 50 jeux dans sa bibliothèque.', '📚', 'rare', 0.31),
  a('steam', 'perfect-game', 'Jeu parfait', 'Débloquer 100 % des succès d\u2019un jeu.', '💯', 'epic', 0.08),
  a('steam', 'thousand-hours', 'Mille heures', 'Cumuler 1 000 heures de jeu.', '⏳', 'legendary', 0.02),
  a('minecraft', 'first-night', 'Première nuit', 'Survivre à sa première nuit.', '🌙', 'common', 0.88),
  a('minecraft', 'diamonds', 'Diamants !', 'Miner son premier diamant.', '💎', 'common', 0.64),
  a('minecraft', 'nether', 'Vers l\u2019enfer', 'Entrer dans le Nether.', '🔥', 'rare', 0.41),
  a('minecraft', 'dragon', 'Libérer l\u2019End', 'Vaincre l\u2019Ender Dragon.', '🐉', 'epic', 0.12),
  a('battlenet', 'first-win', 'Première victoire', 'Gagner une partie classée.', '⚔️', 'common', 0.8),
  a('battlenet', 'season-rank', 'Saison classée', 'Terminer une saison classée.', '📈', 'rare', 0.35),
  a('battlenet', 'grandmaster', 'Grand maître', 'Atteindre le rang Grand maître.', '👑', 'legendary', 0.01),
  a('battlenet', 'collector', 'Collection complète', 'Réunir tous les cosmétiques d\u2019un événement.', '🎁', 'epic', 0.09),
  a('ea', 'kickoff', 'Coup d\u2019envoi', 'Jouer son premier match.', '⚽', 'common', 0.9),
  a('ea', 'ultimate-team', 'Équipe ultime', 'Construire une équipe notée 85.', '🏟️', 'rare', 0.28),
  a('ea', 'champions', 'Champions', 'Remporter une ligue en ligne.', '🏆', 'epic', 0.07),
  a('ea', 'legend', 'Légende du club', 'Atteindre la division d\u2019élite.', '🌟', 'legendary', 0.02),
  a('lol', 'first-blood', 'Premier sang', 'Réaliser un premier sang.', '🩸', 'common', 0.85),
  a('lol', 'pentakill', 'Pentakill', 'Réussir un pentakill.', '🖐️', 'epic', 0.06),
  a('lol', 'ranked-gold', 'Or classé', 'Atteindre le rang Or.', '🥇', 'rare', 0.3),
  a('lol', 'challenger', 'Challenger', 'Atteindre le rang Challenger.', '🔱', 'legendary', 0.01),
  a('xbox', 'gamerscore-1k', 'Gamerscore 1 000', 'Atteindre 1 000 de Gamerscore.', '🎮', 'common', 0.7),
  a('xbox', 'gamerscore-10k', 'Gamerscore 10 000', 'Atteindre 10 000 de Gamerscore.', '🎯', 'rare', 0.22),
  a('xbox', 'completionist', 'Complétionniste', 'Terminer 25 jeux à 100 %.', '✅', 'epic', 0.05),
  a('xbox', 'veteran', 'Vétéran', 'Dix ans de Xbox Live.', '🎖️', 'legendary', 0.03),
  a('psn', 'bronze', 'Bronze', 'Obtenir son premier trophée.', '🥉', 'common', 0.95),
  a('psn', 'gold-10', 'Dix ors', 'Obtenir dix trophées d\u2019or.', '🥇', 'rare', 0.33),
  a('psn', 'platinum', 'Platine', 'Obtenir un trophée platine.', '🏆', 'epic', 0.1),
  a('psn', 'platinum-50', 'Cinquante platines', 'Obtenir cinquante trophées platine.', '💠', 'legendary', 0.01),
];

const THRESHOLD: Record<Rarity, number> = { common: 0.6, rare: 0.35, epic: 0.15, legendary: 0.05 };

/** 32-bit FNV-1a of the UTF-16 code units' low bytes as the reference does for ASCII ids. */
export function fnv1a(text: string): number {
  let h = 2166136261;
  for (const byte of new TextEncoder().encode(text)) {
    h ^= byte;
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

export type AchievementState = { earned: true; earnedAt: number } | { earned: false; progress: number };

/** Earned with a date, or its progress, for this user. */
export function achievementState(userId: string, achievement: Achievement, now = Date.now()): AchievementState {
  const h = fnv1a(`${userId}::${achievement.id}`);
  const threshold = THRESHOLD[achievement.rarity];
  if ((h % 1000) / 1000 < threshold) return { earned: true, earnedAt: now - ((h >>> 10) % 180) * 86_400_000 };
  return { earned: false, progress: Math.min(0.95, (((h >>> 5) % 1000) / 1000) * (threshold + 0.3)) };
}
