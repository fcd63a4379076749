// The built-in question pool ("Culture générale") and the helpers every quiz
// mode shares: one question's shape, a shuffle, and counting by characters.

export interface QuizQuestion {
  q: string;
  choices: string[];
  /** Index of the right choice. */
  answer: number;
  /** Short category, "" when none. */
  cat: string;
}

/** The source id of the built-in pool in a pending duel. */
export const GENERAL_SOURCE = 'general';

export const GENERAL_QUESTIONS: readonly QuizQuestion[] = [
  { q: "Quelle est la capitale de l'Australie ?", choices: ['Sydney', 'Canberra', 'Melbourne', 'Perth'], answer: 1, cat: 'Géo' },
  { q: 'Quel est le plus long fleuve de France ?', choices: ['La Seine', 'Le Rhône', 'La Loire', 'La Garonne'], answer: 2, cat: 'Géo' },
  { q: 'Qui a écrit « Les Misérables » ?', choices: ['Victor Hugo', 'Émile Zola', 'Gustave Flaubert', 'Honoré de Balzac'], answer: 0, cat: 'Litt' },
  { q: "Dans quelle pièce de Molière trouve-t-on l'avare Harpagon ?", choices: ['Le Misanthrope', 'Tartuffe', "L'Avare", 'Le Malade imaginaire'], answer: 2, cat: 'Litt' },
  { q: "Combien de joueurs une équipe de football aligne-t-elle sur le terrain ?", choices: ['9', '10', '11', '12'], answer: 2, cat: 'Sport' },
  { q: 'Dans quelle ville se sont tenus les premiers Jeux olympiques modernes, en 1896 ?', choices: ['Paris', 'Athènes', 'Londres', 'Rome'], answer: 1, cat: 'Sport' },
  { q: "Quel est le symbole chimique de l'or ?", choices: ['Or', 'Ag', 'Au', 'Go'], answer: 2, cat: 'Sci' },
  { q: 'Quelle planète est la plus proche du Soleil ?', choices: ['Vénus', 'Mars', 'Mercure', 'La Terre'], answer: 2, cat: 'Sci' },
  { q: 'En quelle année a eu lieu la prise de la Bastille ?', choices: ['1689', '1789', '1799', '1815'], answer: 1, cat: 'Hist' },
  { q: 'Qui fut le premier empereur des Français ?', choices: ['Louis XIV', 'Charlemagne', 'Napoléon Bonaparte', 'Napoléon III'], answer: 2, cat: 'Hist' },
  { q: "Qui a réalisé « Le Fabuleux Destin d'Amélie Poulain » ?", choices: ['Luc Besson', 'Jean-Pierre Jeunet', 'François Truffaut', 'Jacques Audiard'], answer: 1, cat: 'Ciné' },
  { q: 'Quels frères ont donné en 1895 l’une des premières projections publiques de cinéma ?', choices: ['Les frères Lumière', 'Les frères Pathé', 'Les frères Coen', 'Les frères Wright'], answer: 0, cat: 'Ciné' },
  { q: 'Quel compositeur a écrit « La Flûte enchantée » ?', choices: ['Beethoven', 'Mozart', 'Bach', 'Verdi'], answer: 1, cat: 'Mus' },
  { q: 'Combien de touches compte un piano moderne standard ?', choices: ['76', '82', '88', '92'], answer: 2, cat: 'Mus' },
  { q: 'Qui a peint « La Joconde » ?', choices: ['Michel-Ange', 'Raphaël', 'Léonard de Vinci', 'Botticelli'], answer: 2, cat: 'Art' },
  { q: 'Quel musée parisien expose « Les Nymphéas » de Monet dans deux salles ovales ?', choices: ['Le Louvre', "Le musée d'Orsay", "Le musée de l'Orangerie", 'Le Centre Pompidou'], answer: 2, cat: 'Art' },
  { q: 'Combien de cases compte un échiquier ?', choices: ['36', '49', '64', '81'], answer: 2, cat: 'Cult' },
  { q: 'Que célèbre-t-on en France le 14 juillet ?', choices: ['La fête du Travail', 'La fête nationale', "L'Armistice", 'La fête de la Musique'], answer: 1, cat: 'Cult' },
  { q: 'Que signifie le sigle « WWW » ?', choices: ['World Wide Web', 'World Web Wide', 'Wide World Web', 'Web World Wide'], answer: 0, cat: 'Tech' },
  { q: 'Combien de bits compte un octet ?', choices: ['4', '8', '16', '32'], answer: 1, cat: 'Tech' },
];

/** Length in characters (code points), not UTF-16 units. */
export const charLength = (s: string) => Array.from(s).length;
/** The first `max` characters of a text. */
export const cutChars = (s: string, max: number) => (charLength(s) <= max ? s : Array.from(s).slice(0, max).join(''));

/** A shuffled copy (Fisher–Yates). */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}
