// What the quiz screens share: a question with its choices, and the list of
// question sources with the question counts.
import { useTranslation } from 'react-i18next';
import { fr } from './texts';
import { GENERAL_QUESTIONS, GENERAL_SOURCE, type QuizQuestion } from './questions';
import type { QuizTheme } from './themes';
import './quiz.css';

const T = fr.quizGames;

/** A question; once `chosen` is set the right choice and a wrong pick show. */
export function QuestionCard({ question, chosen, onChoose, heading }: { question: QuizQuestion; chosen: number | null; onChoose: (i: number) => void; heading?: string }) {
  const { t } = useTranslation();
  const revealed = chosen !== null;
  return (
    <div className="qzn-quiz-card" data-testid="quiz-question">
      {heading && <small>{heading}</small>}
      {question.cat && <span className="qzn-quiz-cat">{question.cat}</span>}
      <h3>{question.q}</h3>
      <div className="qzn-quiz-choices">
        {question.choices.map((c, i) => {
          const mark = revealed && i === question.answer ? ' right' : revealed && i === chosen ? ' wrong' : '';
          return (
            <button key={i} type="button" className={`qzn-quiz-choice${mark}`} data-testid={`quiz-choice-${i}`} disabled={revealed} onClick={() => onChoose(i)}>
              {c}
            </button>
          );
        })}
      </div>
      {revealed && (
        <p className={`qzn-quiz-verdict ${chosen === question.answer ? 'right' : 'wrong'}`} role="status">
          {chosen === question.answer ? t('quizGames.duel.right', T.duel.right) : t('quizGames.duel.wrong', T.duel.wrong)}
        </p>
      )}
    </div>
  );
}

export interface SourceOption {
  source: string;
  title: string;
  count: number;
}
/** The built-in pool first, then each custom theme. */
export function sourceOptions(themes: readonly QuizTheme[], generalTitle: string): SourceOption[] {
  return [{ source: GENERAL_SOURCE, title: generalTitle, count: GENERAL_QUESTIONS.length }, ...themes.map((th) => ({ source: th.id, title: th.title, count: th.questions.length }))];
}

/** The sources to pick from and the question counts (5, 10, 15). */
export function SourcePicker({ options, source, count, counts, onSource, onCount, testIdPrefix }: {
  options: readonly SourceOption[]; source: string; count: number; counts: readonly number[];
  onSource: (s: string) => void; onCount: (n: number) => void; testIdPrefix: string;
}) {
  const { t } = useTranslation();
  return (
    <>
      <ul className="qzn-quiz-sources">
        {options.map((o) => (
          <li key={o.source}>
            <button type="button" className="qzn-quiz-source" aria-pressed={o.source === source} data-testid={`${testIdPrefix}-option-${o.source}`} onClick={() => onSource(o.source)}>
              <span>{o.title}</span>
              <small>{t('quizGames.questions', { count: o.count })}</small>
            </button>
          </li>
        ))}
      </ul>
      <div className="qzn-quiz-counts" role="group" aria-label={t('quizGames.picker.count', T.picker.count)}>
        <span>{t('quizGames.picker.count', T.picker.count)}</span>
        {counts.map((n) => (
          <button key={n} type="button" aria-pressed={n === count} data-testid={`${testIdPrefix}-count-${n}`} onClick={() => onCount(n)}>
            {n}
          </button>
        ))}
      </div>
    </>
  );
}
