// The quiz played by turns on one device: 2 to 6 named players, six rounds of
// one question each from the built-in pool, the device passed between turns.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Input } from '../../shell/kit';
import type { SoloGameProps } from '../contracts';
import { drawFrom, finalScore, MAX_PLAYERS, MIN_PLAYERS, NAME_MAX, newDeck, NEXT_QUESTION_MS, playerNames, totalSteps, turnAt, type Deck } from './hotSeat';
import { QuestionCard } from './parts';
import { GENERAL_QUESTIONS } from './questions';
import { fr } from './texts';
import './quiz.css';

const T = fr.quizGames.hotSeat;
const POOL = GENERAL_QUESTIONS;
const PLAYER_COUNTS = Array.from({ length: MAX_PLAYERS - MIN_PLAYERS + 1 }, (_, i) => MIN_PLAYERS + i);

interface Game {
  names: string[];
  scores: number[];
  step: number;
  deck: Deck;
  /** The question asked, by index in the pool; null on the pass screen. */
  question: number | null;
  chosen: number | null;
  over: boolean;
}

export function HotSeatQuiz({ resetKey, onScore, onGameOver }: SoloGameProps) {
  const { t } = useTranslation();
  const [count, setCount] = useState(MIN_PLAYERS);
  const [typed, setTyped] = useState<string[]>(() => Array(MAX_PLAYERS).fill(''));
  const [game, setGame] = useState<Game | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const callbacks = useRef({ onScore, onGameOver });
  callbacks.current = { onScore, onGameOver };
  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    stopTimer();
    setGame(null);
  }, [resetKey]);
  useEffect(() => stopTimer, []);

  const defaultName = (n: number) => t('quizGames.hotSeat.playerDefault', { n, defaultValue: T.playerDefault });
  const start = (names: string[]) => {
    stopTimer();
    setGame({ names, scores: names.map(() => 0), step: 0, deck: newDeck(POOL.length), question: null, chosen: null, over: false });
    callbacks.current.onScore(0);
  };
  const ask = () => {
    if (!game || game.question !== null || game.over) return;
    const { index, deck } = drawFrom(game.deck, POOL.length);
    setGame({ ...game, deck, question: index, chosen: null });
  };
  const answer = (choice: number) => {
    if (!game || game.question === null || game.chosen !== null) return;
    const { player } = turnAt(game.step, game.names.length);
    const right = POOL[game.question].answer === choice;
    const scores = game.scores.map((s, i) => (i === player && right ? s + 1 : s));
    const answered = { ...game, scores, chosen: choice };
    setGame(answered);
    if (right && player === 0) callbacks.current.onScore(scores[0]);
    timer.current = setTimeout(() => {
      timer.current = null;
      const step = answered.step + 1;
      const over = step >= totalSteps(answered.names.length);
      setGame({ ...answered, step, question: null, chosen: null, over });
      if (over) callbacks.current.onGameOver(finalScore(scores));
    }, NEXT_QUESTION_MS);
  };

  if (!game) {
    return (
      <div className="qzn-quiz qzn-quiz-form" data-testid="quiz-hs-setup">
        <strong>{t('quizGames.hotSeat.title', T.title)}</strong>
        <div className="qzn-quiz-counts" role="group" aria-label={t('quizGames.hotSeat.players', T.players)}>
          <span>{t('quizGames.hotSeat.players', T.players)}</span>
          {PLAYER_COUNTS.map((n) => (
            <button key={n} type="button" aria-pressed={n === count} data-testid={`quiz-hs-count-${n}`} onClick={() => setCount(n)}>{n}</button>
          ))}
        </div>
        {Array.from({ length: count }, (_, i) => (
          <Input key={i} aria-label={t('quizGames.hotSeat.name', { n: i + 1, defaultValue: T.name })} placeholder={defaultName(i + 1)} maxLength={NAME_MAX}
            data-testid={`quiz-hs-name-${i}`} value={typed[i]} onChange={(e) => setTyped(typed.map((v, j) => (j === i ? e.target.value : v)))} />
        ))}
        <div className="qzn-quiz-actions">
          <Button data-testid="quiz-hs-start" onClick={() => start(playerNames(typed, count, defaultName))}>{t('quizGames.hotSeat.start', T.start)}</Button>
        </div>
      </div>
    );
  }

  if (game.over) {
    const best = Math.max(...game.scores);
    const ranked = game.names.map((name, i) => ({ name, score: game.scores[i], i })).sort((a, b) => b.score - a.score || a.i - b.i);
    return (
      <div className="qzn-quiz" data-testid="quiz-hs-results">
        <strong>{t('quizGames.hotSeat.results', T.results)}</strong>
        <ol className="qzn-quiz-scores">
          {ranked.map((r) => (
            <li key={r.i} className={r.score === best ? 'best' : ''} data-testid="quiz-hs-score" data-player={r.i}>
              <span>{r.score === best ? '🏆 ' : ''}{r.name}</span>
              <span>{t('quizGames.hotSeat.points', { count: r.score })}</span>
            </li>
          ))}
        </ol>
        <div className="qzn-quiz-actions">
          <Button data-testid="quiz-hs-replay" onClick={() => start(game.names)}>{t('quizGames.hotSeat.replay', T.replay)}</Button>
          <Button variant="ghost" onClick={() => setGame(null)}>{t('quizGames.hotSeat.newPlayers', T.newPlayers)}</Button>
        </div>
      </div>
    );
  }

  const { round, player } = turnAt(game.step, game.names.length);
  const name = game.names[player];
  const roundText = t('quizGames.hotSeat.round', { n: round, defaultValue: T.round });
  if (game.question === null) {
    return (
      <div className="qzn-quiz qzn-quiz-pass" data-testid="quiz-hs-pass" data-round={round} data-player={player}>
        <span>{roundText}</span>
        <strong>{t('quizGames.hotSeat.pass', { name, defaultValue: T.pass })}</strong>
        <Button data-testid="quiz-hs-ready" onClick={ask}>{t('quizGames.hotSeat.ready', T.ready)}</Button>
      </div>
    );
  }
  return (
    <div className="qzn-quiz" data-testid="quiz-hs-turn">
      <div className="qzn-quiz-head">
        <span>{roundText} · {t('quizGames.hotSeat.turn', { name, defaultValue: T.turn })}</span>
        <span data-testid="quiz-hs-standings">{game.names.map((n, i) => `${n} : ${game.scores[i]}`).join(' · ')}</span>
      </div>
      <QuestionCard key={game.step} question={POOL[game.question]} chosen={game.chosen} onChoose={answer} />
    </div>
  );
}
