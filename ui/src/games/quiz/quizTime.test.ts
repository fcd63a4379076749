import { describe, expect, it } from 'vitest';
import { GENERAL_QUESTIONS, type QuizQuestion } from './questions';
import { answersFor, drawGame, encodePayload, guestAdopt, initialState, isFresh, MAX_PAYLOAD_BYTES, outcomeOf, parsePayload, rewardedAuthor, scoreOf, type QuizTimeState } from './quizTime';

const q = (answer: number, text = 'Question ?'): QuizQuestion => ({ q: text, choices: ['a', 'b', 'c', 'd'], answer, cat: '' });
const QS = [q(0), q(1), q(2)];

describe('payloads', () => {
  it('the host sends its questions, the guest only its answers', () => {
    const st: QuizTimeState = { epoch: 2, seq: 5, questions: QS, answers: [0] };
    expect(Object.keys(JSON.parse(encodePayload(st, true)))).toEqual(['questions', 'answers', 'epoch', 'seq']);
    expect(JSON.parse(encodePayload(st, false))).toEqual({ answers: [0], epoch: 2, seq: 5 });
    expect(parsePayload(encodePayload(st, true))).toEqual({ epoch: 2, seq: 5, answers: [0], questions: QS });
  });

  it.each<[string, string | null]>([
    ['nothing', null],
    ['not JSON', '{'],
    ['an array', '[1]'],
    ['a state of another game', '{"board":[],"seq":1}'],
    ['a negative epoch', '{"answers":[],"epoch":-1,"seq":0}'],
    ['an answer that is not an index', '{"answers":["x"],"epoch":1,"seq":0}'],
    ['too many answers', JSON.stringify({ answers: Array(16).fill(0), epoch: 1, seq: 0 })],
    ['a malformed question', JSON.stringify({ questions: [{ q: 'Oui ?', choices: ['oui'], answer: 0 }], answers: [], epoch: 1, seq: 0 })],
    ['questions not a list', '{"questions":{},"answers":[],"epoch":1,"seq":0}'],
  ])('ignores %s', (_name, text) => expect(parsePayload(text)).toBeNull());

  it.each<[string, [number, number], [number, number] | null, boolean]>([
    ['the first state', [0, 0], null, true],
    ['the same state again', [1, 3], [1, 3], false],
    ['the next push', [1, 4], [1, 3], true],
    ['a replay', [2, 0], [1, 9], true],
    ['a side that opened the game again', [0, 0], [1, 9], true],
    ['a side that opened the game again, same epoch', [1, 1], [1, 9], true],
  ])('reads %s: %s', (_name, [epoch, seq], last, want) => {
    expect(isFresh({ epoch, seq, answers: [] }, last && { epoch: last[0], seq: last[1] })).toBe(want);
  });
});

describe('the guest follows the host', () => {
  const guest: QuizTimeState = { epoch: 1, seq: 4, questions: QS, answers: [0, 1] };
  it.each<[string, { epoch: number; questions?: QuizQuestion[] }, QuizTimeState]>([
    ['a higher epoch: new questions, answers dropped', { epoch: 2, questions: [q(3)] }, { epoch: 2, seq: 5, questions: [q(3)], answers: [] }],
    ['the same epoch: nothing changes', { epoch: 1, questions: [q(3)] }, guest],
    ['a lower epoch: nothing changes', { epoch: 0, questions: [q(3)] }, guest],
    ['a higher epoch without questions: wait', { epoch: 2 }, guest],
    ['a higher epoch with no question: wait', { epoch: 2, questions: [] }, guest],
  ])('%s', (_name, host, want) => {
    expect(guestAdopt(guest, { seq: 0, answers: [], ...host })).toEqual(want);
  });

  it('starts from nothing at the host first game', () => {
    expect(guestAdopt(initialState(), { epoch: 1, seq: 1, answers: [], questions: QS })).toMatchObject({ epoch: 1, questions: QS, answers: [] });
  });

  it('counts the opponent answers of the same epoch only', () => {
    expect(answersFor(2, { epoch: 1, seq: 9, answers: [0, 1, 2] })).toEqual([]);
    expect(answersFor(2, { epoch: 2, seq: 0, answers: [1] })).toEqual([1]);
    expect(answersFor(2, null)).toEqual([]);
  });
});

describe('score and outcome', () => {
  it.each<[number[], number[], string | null]>([
    [[0, 1, 2], [0, 1], null],
    [[0, 1], [0, 1, 2], null],
    [[0, 1, 2], [0, 1, 3], 'win'],
    [[3, 3, 3], [0, 3, 3], 'loss'],
    [[0, 0, 0], [1, 1, 0], 'draw'],
  ])('mine %j, theirs %j: %s', (mine, theirs, want) => expect(outcomeOf(QS, mine, theirs)).toBe(want));

  it('counts right answers, and no game has no outcome', () => {
    expect(scoreOf(QS, [0, 0, 2])).toBe(2);
    expect(outcomeOf([], [], [])).toBeNull();
  });
});

describe('drawing a game', () => {
  it.each([[5, 5], [15, 15], [30, 15], [0, 0]])('asks %i of 20: %i kept', (want, kept) => {
    const st = drawGame(GENERAL_QUESTIONS, want, 3, 7);
    expect(st).toMatchObject({ epoch: 3, seq: 7, answers: [] });
    expect(st.questions).toHaveLength(kept);
    expect(new Set(st.questions.map((x) => x.q)).size).toBe(kept);
  });

  it('keeps fewer than asked of a shorter theme', () => {
    expect(drawGame(QS, 10, 1, 0).questions).toHaveLength(3);
  });

  it('keeps fewer when long texts would not fit in one push', () => {
    const long: QuizQuestion = { q: '😀'.repeat(280), choices: Array(6).fill('é'.repeat(120)), answer: 0, cat: '' };
    const st = drawGame(Array(15).fill(long), 15, 1, 0);
    expect(st.questions.length).toBeGreaterThan(0);
    expect(st.questions.length).toBeLessThan(15);
    const done = { ...st, answers: st.questions.map(() => 5) };
    expect(new TextEncoder().encode(encodePayload(done, true)).length).toBeLessThanOrEqual(MAX_PAYLOAD_BYTES);
  });
});

describe('author reward', () => {
  it.each<[number | null, (number | null)[], number | null]>([
    [30, [1, 2], 30],
    [30, [1, null], 30],
    [1, [1, 2], null],
    [2, [1, 2], null],
    [null, [1, 2], null],
    [0, [1, 2], null],
  ])('author %j, players %j: %j', (author, players, want) => expect(rewardedAuthor(author, players)).toBe(want));
});
