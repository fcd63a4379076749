// The rules of the Quiz Time network duel, apart from the screen: what each
// side pushes, how the guest follows the host, the score and the outcome.
import type { DuelOutcome } from '../contracts';
import { shuffled, type QuizQuestion } from './questions';
import { cleanQuestion } from './themes';

export const QUIZ_TIME_SLUG = 'quiztime';
export const QUESTION_COUNTS = [5, 10, 15] as const;
export const DEFAULT_COUNT = 5;
export const PULL_EVERY_MS = 350;
export const REVEAL_MS = 850;
/** The relay keeps at most this many bytes of one push. */
export const MAX_PAYLOAD_BYTES = 16_384;
const MAX_QUESTIONS = Math.max(...QUESTION_COUNTS);

/** One side's state. The host's carries the questions; `epoch` counts the
 *  games of the session (0 before the first), `seq` each push. */
export interface QuizTimeState {
  epoch: number;
  seq: number;
  questions: QuizQuestion[];
  answers: number[];
}
export interface QuizTimePayload {
  epoch: number;
  seq: number;
  answers: number[];
  questions?: QuizQuestion[];
}

export const initialState = (): QuizTimeState => ({ epoch: 0, seq: 0, questions: [], answers: [] });

export function encodePayload(state: QuizTimeState, isHost: boolean): string {
  const own = { answers: state.answers, epoch: state.epoch, seq: state.seq };
  return JSON.stringify(isHost ? { questions: state.questions, ...own } : own);
}

const count = (v: unknown) => (typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : null);

/** The opponent's pushed text, or null when it is not a state of this game. */
export function parsePayload(text: string | null): QuizTimePayload | null {
  if (!text) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
  const r = v as Record<string, unknown>;
  const epoch = count(r.epoch);
  const seq = count(r.seq);
  if (epoch === null || seq === null || !Array.isArray(r.answers) || r.answers.length > MAX_QUESTIONS) return null;
  const answers: number[] = [];
  for (const a of r.answers) {
    const n = count(a);
    if (n === null) return null;
    answers.push(n);
  }
  const out: QuizTimePayload = { epoch, seq, answers };
  if (r.questions !== undefined) {
    if (!Array.isArray(r.questions) || r.questions.length > MAX_QUESTIONS) return null;
    const questions: QuizQuestion[] = [];
    for (const raw of r.questions) {
      const q = cleanQuestion(raw);
      if (!q) return null;
      questions.push(q);
    }
    out.questions = questions;
  }
  return out;
}

/** Whether `p` is a state not read yet. The relay keeps only each side's last
 *  push and pulls never overlap, so any other epoch or seq is news, a lower
 *  one included: a side that opened the game again counts from 0. */
export const isFresh = (p: QuizTimePayload, last: { epoch: number; seq: number } | null) =>
  !last || p.epoch !== last.epoch || p.seq !== last.seq;

/** The guest follows a host state: a game of a higher epoch replaces its
 *  questions and drops its answers; anything else changes nothing. */
export function guestAdopt(mine: QuizTimeState, host: QuizTimePayload): QuizTimeState {
  if (host.epoch <= mine.epoch || !host.questions || host.questions.length === 0) return mine;
  return { epoch: host.epoch, seq: mine.seq + 1, questions: host.questions, answers: [] };
}

/** The opponent's answers to the game being played (none while it is still
 *  on another epoch). */
export const answersFor = (epoch: number, opponent: QuizTimePayload | null) =>
  opponent && opponent.epoch === epoch ? opponent.answers : [];

export const scoreOf = (questions: readonly QuizQuestion[], answers: readonly number[]) =>
  questions.reduce((n, q, i) => n + (answers[i] === q.answer ? 1 : 0), 0);

/** Known once both sides answered every question. */
export function outcomeOf(questions: readonly QuizQuestion[], mine: readonly number[], theirs: readonly number[]): DuelOutcome | null {
  if (questions.length === 0 || mine.length < questions.length || theirs.length < questions.length) return null;
  const a = scoreOf(questions, mine);
  const b = scoreOf(questions, theirs);
  return a > b ? 'win' : a < b ? 'loss' : 'draw';
}

const utf8Bytes = (s: string) => new TextEncoder().encode(s).length;

/** The host's draw for a new game: the pool shuffled, `count` kept (fewer
 *  when the pool is shorter, and fewer again when long custom texts would
 *  not fit in one push). */
export function drawGame(pool: readonly QuizQuestion[], want: number, epoch: number, seq: number, random: () => number = Math.random): QuizTimeState {
  let questions = shuffled(pool, random).slice(0, Math.max(0, Math.min(want, MAX_QUESTIONS)));
  const state = (qs: QuizQuestion[]): QuizTimeState => ({ epoch, seq, questions: qs, answers: [] });
  // The answers of a finished game add a few bytes per question; keep room.
  while (questions.length > 1 && utf8Bytes(encodePayload(state(questions), true)) + 4 * questions.length > MAX_PAYLOAD_BYTES) questions = questions.slice(0, -1);
  return state(questions);
}

/** The author a custom theme's game rewards: a positive id that is none of
 *  the players' (every id known for them), else null. */
export function rewardedAuthor(authorId: number | null, playerIds: readonly (number | null | undefined)[]): number | null {
  if (authorId === null || !Number.isSafeInteger(authorId) || authorId <= 0) return null;
  return playerIds.includes(authorId) ? null : authorId;
}
