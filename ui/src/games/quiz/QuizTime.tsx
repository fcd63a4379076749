// Quiz Time over the two-player relay. The host draws the questions (from the
// pending duel of the theme picker, else from its own choice) and both sides
// push their answers; the guest plays the host's questions and starts afresh
// at each new game the host opens.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { netApi } from '../api';
import type { NetworkGameProps } from '../contracts';
import { QuestionCard, SourcePicker, sourceOptions } from './parts';
import { GENERAL_SOURCE } from './questions';
import {
  answersFor, DEFAULT_COUNT, drawGame, encodePayload, guestAdopt, initialState, isFresh, outcomeOf, parsePayload, PULL_EVERY_MS,
  QUESTION_COUNTS, REVEAL_MS, rewardedAuthor, scoreOf, type QuizTimePayload, type QuizTimeState,
} from './quizTime';
import { cleanAuthorId, sourceQuestions, useQuizThemesStore } from './themes';
import { fr } from './texts';
import './quiz.css';

const T = fr.quizGames;

export function QuizTime({ session, isHost, push, pull, onLeave, onResult }: NetworkGameProps) {
  const { t } = useTranslation();
  const themes = useQuizThemesStore((s) => s.themes);
  const myId = cleanAuthorId(useAuthStore((s) => s.user?.id ?? null));
  const [mine, setMine] = useState<QuizTimeState>(initialState);
  const [opponent, setOpponent] = useState<QuizTimePayload | null>(null);
  const [connected, setConnected] = useState(false);
  const [reveal, setReveal] = useState<number | null>(null);
  const [setup, setSetup] = useState({ source: GENERAL_SOURCE, count: DEFAULT_COUNT as number });
  const mineRef = useRef(mine);
  const opponentRef = useRef<QuizTimePayload | null>(null);
  const revealTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const reported = useRef(-1);
  const lastGame = useRef<{ source: string; count: number } | null>(null);
  const live = useRef({ push, pull, onResult, isHost });
  live.current = { push, pull, onResult, isHost };

  const commit = useCallback((next: QuizTimeState) => {
    mineRef.current = next;
    setMine(next);
    live.current.push(encodePayload(next, live.current.isHost));
  }, []);
  const clearReveal = () => {
    if (revealTimer.current) clearTimeout(revealTimer.current);
    revealTimer.current = null;
    setReveal(null);
  };

  const players = [session.hostUser, session.guestUser, session.opponentId, myId];
  const startGame = (source: string, count: number) => {
    const pool = sourceQuestions(source, useQuizThemesStore.getState().themes);
    if (!pool || pool.length === 0) return false;
    const cur = mineRef.current;
    // Past whatever game the guest last saw, so that it always follows.
    const epoch = Math.max(cur.epoch, opponentRef.current?.epoch ?? 0) + 1;
    clearReveal();
    commit(drawGame(pool, count, epoch, cur.seq + 1));
    lastGame.current = { source, count };
    const theme = useQuizThemesStore.getState().themes.find((th) => th.id === source);
    const author = theme ? rewardedAuthor(theme.authorId, players) : null;
    // Paid once per session by the back end; a failure changes nothing here.
    if (author !== null) netApi.rewardThemeAuthor(session.id, author).catch(() => undefined);
    return true;
  };
  const startRef = useRef(startGame);
  startRef.current = startGame;

  // First push (so the other side knows we are here) and, for the host, the
  // duel chosen in the theme picker.
  useEffect(() => {
    live.current.push(encodePayload(mineRef.current, live.current.isHost));
    if (mineRef.current.epoch > 0) return;
    // The guest plays the host's choice: its own pending duel goes unused.
    const pending = useQuizThemesStore.getState().takePendingDuel();
    if (!isHost) return;
    if (pending && !startRef.current(pending.source, pending.count)) setSetup({ source: GENERAL_SOURCE, count: pending.count });
  }, [isHost]);

  useEffect(() => {
    let stopped = false;
    let busy = false;
    const tick = async () => {
      if (busy) return;
      busy = true;
      try {
        const reply = await live.current.pull();
        if (stopped) return;
        const p = parsePayload(reply.opponentPayload);
        if (!p) return;
        setConnected(true);
        if (!isFresh(p, opponentRef.current)) return;
        opponentRef.current = p;
        setOpponent(p);
        if (!live.current.isHost) {
          const next = guestAdopt(mineRef.current, p);
          if (next !== mineRef.current) {
            clearReveal();
            commit(next);
          }
        }
      } catch {
        // The next tick tries again.
      } finally {
        busy = false;
      }
    };
    const id = setInterval(() => void tick(), PULL_EVERY_MS);
    return () => {
      stopped = true;
      clearInterval(id);
    };
  }, [commit]);

  useEffect(() => () => {
    if (revealTimer.current) clearTimeout(revealTimer.current);
  }, []);

  const theirs = answersFor(mine.epoch, opponent);
  const outcome = outcomeOf(mine.questions, mine.answers, theirs);
  useEffect(() => {
    if (!outcome || reported.current === mine.epoch) return;
    reported.current = mine.epoch;
    live.current.onResult(outcome);
  }, [outcome, mine.epoch]);

  const choose = (choice: number) => {
    if (reveal !== null) return;
    const { epoch, answers } = mineRef.current;
    setReveal(choice);
    revealTimer.current = setTimeout(() => {
      revealTimer.current = null;
      const cur = mineRef.current;
      setReveal(null);
      // A new game arrived meanwhile: this choice belonged to the last one.
      if (cur.epoch !== epoch || cur.answers.length !== answers.length) return;
      commit({ ...cur, seq: cur.seq + 1, answers: [...cur.answers, choice] });
    }, REVEAL_MS);
  };

  // The same theme and count again; the built-in pool when the theme is gone.
  const replay = () => {
    const last = lastGame.current ?? { source: GENERAL_SOURCE, count: DEFAULT_COUNT };
    if (!startGame(last.source, last.count)) startGame(GENERAL_SOURCE, last.count);
  };

  const total = mine.questions.length;
  const current = mine.answers.length < total ? mine.questions[mine.answers.length] : null;
  const status = connected ? t('quizGames.duel.connected', T.duel.connected) : t('quizGames.duel.connecting', T.duel.connecting);
  const options = sourceOptions(themes, t('quizGames.general', T.general));
  const setupSource = options.some((o) => o.source === setup.source) ? setup.source : GENERAL_SOURCE;
  const verdict = outcome === 'win' ? t('quizGames.duel.win', T.duel.win) : outcome === 'loss' ? t('quizGames.duel.loss', T.duel.loss) : t('quizGames.duel.draw', T.duel.draw);

  return (
    <div className="qzn-quiz" data-testid="quiz-time" data-epoch={mine.epoch}>
      <div className="qzn-quiz-head">
        <span className="qzn-quiz-status" data-testid="quiz-status" data-connected={connected}>{status}</span>
        {total > 0 && <span data-testid="quiz-opponent-progress">{t('quizGames.duel.opponentProgress', { n: Math.min(theirs.length, total), total, defaultValue: T.duel.opponentProgress })}</span>}
        <Button size="sm" variant="ghost" data-testid="quiz-quit" onClick={onLeave}>{t('quizGames.duel.quit', T.duel.quit)}</Button>
      </div>

      {total === 0 && !isHost && <p data-testid="quiz-waiting-host">{t('quizGames.duel.waitingHost', T.duel.waitingHost)}</p>}
      {total === 0 && isHost && (
        <div className="qzn-quiz-form" data-testid="quiz-setup">
          <strong>{t('quizGames.duel.setup', T.duel.setup)}</strong>
          <SourcePicker options={options} source={setupSource} count={setup.count} counts={QUESTION_COUNTS} testIdPrefix="quiz-setup"
            onSource={(source) => setSetup({ ...setup, source })} onCount={(count) => setSetup({ ...setup, count })} />
          <div className="qzn-quiz-actions">
            <Button data-testid="quiz-setup-start" onClick={() => startGame(setupSource, setup.count)}>{t('quizGames.duel.start', T.duel.start)}</Button>
          </div>
        </div>
      )}

      {current && (
        <QuestionCard key={`${mine.epoch}-${mine.answers.length}`} question={current} chosen={reveal} onChoose={choose}
          heading={t('quizGames.duel.question', { n: mine.answers.length + 1, total, defaultValue: T.duel.question })} />
      )}

      {total !== 0 && !current && !outcome && <p data-testid="quiz-waiting-opponent">{t('quizGames.duel.waitingOpponent', T.duel.waitingOpponent)}</p>}

      {outcome && (
        <div className="qzn-quiz-card" data-testid="quiz-result" data-outcome={outcome}>
          <p className="qzn-quiz-result">{verdict}</p>
          <span data-testid="quiz-score">{t('quizGames.duel.score', { mine: scoreOf(mine.questions, mine.answers), theirs: scoreOf(mine.questions, theirs), defaultValue: T.duel.score })}</span>
          {isHost
            ? <div className="qzn-quiz-actions"><Button data-testid="quiz-replay" onClick={replay}>{t('quizGames.duel.replay', T.duel.replay)}</Button></div>
            : <p data-testid="quiz-waiting-host">{t('quizGames.duel.waitingHost', T.duel.waitingHost)}</p>}
        </div>
      )}
    </div>
  );
}
