// A question typed in the theme editor: a statement, four proposals with the
// right one marked, an optional category.
import { tr } from '../../shell/i18n/tr';
import { charLength, cutChars, type QuizQuestion } from './questions';
import { THEME_LIMITS } from './themes';
import { fr } from './texts';

export const PROPOSALS = 4;
export interface Draft {
  q: string;
  choices: string[];
  answer: number;
  cat: string;
}
export const emptyDraft = (): Draft => ({ q: '', choices: Array(PROPOSALS).fill(''), answer: 0, cat: '' });
export const isBlankDraft = (d: Draft) => !d.q.trim() && d.choices.every((c) => !c.trim()) && !d.cat.trim();

const E = fr.quizGames.editor;

/** The question the draft makes (blank proposals left out), or why not. */
export function questionFromDraft(d: Draft): { question: QuizQuestion; error?: undefined } | { error: string; question?: undefined } {
  const q = d.q.trim();
  if (charLength(q) < THEME_LIMITS.minQ) return { error: tr('quizGames.editor.tooShort', E.tooShort) };
  const filled = d.choices.map((c, i) => ({ text: c.trim(), i })).filter((c) => c.text !== '');
  if (filled.length < THEME_LIMITS.minChoices) return { error: tr('quizGames.editor.twoChoices', E.twoChoices) };
  const answer = filled.findIndex((c) => c.i === d.answer);
  if (answer < 0) return { error: tr('quizGames.editor.answerFilled', E.answerFilled) };
  return {
    question: {
      q: cutChars(q, THEME_LIMITS.q),
      choices: filled.map((c) => cutChars(c.text, THEME_LIMITS.choice)),
      answer,
      cat: cutChars(d.cat.trim(), THEME_LIMITS.cat),
    },
  };
}
