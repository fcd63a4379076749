import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signedInDouble } from '../../competition/testSupport';
import type { BridgeDouble } from '../../shell/bridge/double';
import type { NetSession } from '../api';
import type { DuelOutcome } from '../contracts';
import { HotSeatQuiz } from './HotSeatQuiz';
import { GENERAL_QUESTIONS } from './questions';
import { QuizTime } from './QuizTime';
import { ThemeManager } from './ThemeManager';
import { ThemePicker } from './ThemePicker';
import { useQuizThemesStore, type ThemeInput } from './themes';

const store = () => useQuizThemesStore.getState();
const question = (q: string) => ({ q, choices: ['Oui', 'Non', 'Peut-être'], answer: 0, cat: 'Cult' });
const theme = (over: Partial<ThemeInput> = {}): ThemeInput => ({ title: 'Chats', author: 'C', authorId: 30, questions: [question('Chat 1 ?'), question('Chat 2 ?'), question('Chat 3 ?')], ...over });
const passAsync = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// Signed in as user 7 with the token "tok", French texts, a bridge double.
const double = signedInDouble();
let b: BridgeDouble;
beforeEach(() => {
  b = double();
  store().reset();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('theme picker', () => {
  it('lists the built-in pool and each theme, counts the questions available and stores the pending duel', () => {
    const { id } = store().add(theme());
    const onDuel = vi.fn();
    render(<ThemePicker onDuel={onDuel} onClose={() => {}} />);
    expect(screen.getByTestId('quiz-theme-option-general').textContent).toBe('🌍 Culture générale20 questions');
    expect(screen.getByTestId(`quiz-theme-option-${id}`).textContent).toBe('Chats3 questions');
    const duel = screen.getByTestId('quiz-duel-start');
    expect(duel.textContent).toBe('Affronter un adversaire (5)');
    expect(screen.getByTestId('quiz-theme-count-5').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('quiz-theme-count-15'));
    expect(duel.textContent).toBe('Affronter un adversaire (15)');
    fireEvent.click(screen.getByTestId(`quiz-theme-option-${id}`));
    expect(duel.textContent).toBe('Affronter un adversaire (3)');
    fireEvent.click(duel);
    expect(store().pendingDuel).toEqual({ source: id, count: 3 });
    expect(onDuel).toHaveBeenCalledTimes(1);
  });

  it('disables the duel when the theme has no question, and opens the manager', () => {
    useQuizThemesStore.setState({ themes: [{ id: 'qt-empty', title: 'Vide', author: null, authorId: null, questions: [], createdAt: 0 }] });
    render(<ThemePicker onDuel={() => {}} onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('quiz-theme-option-qt-empty'));
    expect(screen.getByTestId('quiz-duel-start')).toHaveProperty('disabled', true);
    expect(screen.getByTestId('quiz-duel-start').textContent).toBe('Affronter un adversaire (0)');
    fireEvent.click(screen.getByTestId('quiz-manage-themes'));
    expect(screen.getByText('Mes thématiques de quiz')).toBeTruthy();
  });
});

describe('theme manager', () => {
  it('builds a theme question by question, with the editor errors, and saves it with the user as author', () => {
    render(<ThemeManager onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('quiz-new-theme'));
    const type = (id: string, value: string) => fireEvent.change(screen.getByTestId(id), { target: { value } });
    const add = () => fireEvent.click(screen.getByTestId('quiz-editor-add'));
    const error = () => screen.queryByTestId('quiz-editor-error')?.textContent ?? null;
    type('quiz-editor-statement', ' Ab ');
    add();
    expect(error()).toBe('Question trop courte (3 caractères min).');
    type('quiz-editor-statement', 'Capitale du Japon ?');
    type('quiz-editor-choice-1', 'Tokyo');
    add();
    expect(error()).toBe('Au moins 2 propositions.');
    type('quiz-editor-choice-3', 'Kyoto');
    add();
    expect(error()).toBe('La bonne réponse doit être une proposition remplie.');
    fireEvent.click(screen.getByTestId('quiz-editor-right-1'));
    add();
    expect(error()).toBeNull();
    expect(screen.getByTestId('quiz-editor-questions').textContent).toContain('Capitale du Japon ?');
    fireEvent.click(screen.getByTestId('quiz-editor-save'));
    expect(error()).toBe('Titre requis (≤80 caractères).');
    type('quiz-editor-title', 'Japon');
    // The question still being typed goes with the theme.
    type('quiz-editor-statement', 'Mont le plus haut ?');
    type('quiz-editor-choice-0', 'Fuji');
    type('quiz-editor-choice-2', 'Aso');
    fireEvent.click(screen.getByTestId('quiz-editor-right-0'));
    fireEvent.click(screen.getByTestId('quiz-editor-save'));
    expect(store().themes).toHaveLength(1);
    expect(store().themes[0]).toMatchObject({
      title: 'Japon', author: null, authorId: 7,
      questions: [{ q: 'Capitale du Japon ?', choices: ['Tokyo', 'Kyoto'], answer: 0, cat: '' }, { q: 'Mont le plus haut ?', choices: ['Fuji', 'Aso'], answer: 0 }],
    });
    expect(screen.getByTestId('quiz-theme-row').textContent).toContain('2 questions');
  });

  it('copies a theme with a tick for 1.5 s, deletes it, and imports JSON', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn((_text: string) => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { id } = store().add(theme());
    render(<ThemeManager onClose={() => {}} />);
    const copy = screen.getByTestId('quiz-theme-copy');
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(JSON.parse(writeText.mock.calls[0][0])).toMatchObject({ title: 'Chats', authorId: 30 });
    expect(copy.getAttribute('data-copied')).toBe('true');
    await passAsync(1499);
    expect(copy.getAttribute('data-copied')).toBe('true');
    await passAsync(1);
    expect(copy.getAttribute('data-copied')).toBe('false');
    fireEvent.click(screen.getByTestId('quiz-theme-delete'));
    expect(store().themes).toEqual([]);
    expect(screen.getByTestId('quiz-themes-empty')).toBeTruthy();

    fireEvent.click(screen.getByTestId('quiz-import-open'));
    fireEvent.change(screen.getByTestId('quiz-import-text'), { target: { value: '{"title":' } });
    fireEvent.click(screen.getByTestId('quiz-import-submit'));
    expect(screen.getByTestId('quiz-import-error').textContent).toBe('JSON invalide.');
    fireEvent.change(screen.getByTestId('quiz-import-text'), { target: { value: JSON.stringify(theme()) } });
    fireEvent.click(screen.getByTestId('quiz-import-submit'));
    expect(store().themes.map((t) => [t.title, t.authorId])).toEqual([['Chats', 30]]);
    expect(store().themes[0].id).not.toBe(id);
    expect(screen.getByTestId('quiz-theme-row').textContent).toContain('Chats');
  });
});

const session = (role: 'host' | 'guest'): NetSession => ({
  id: 41, code: 'ABC123', gameSlug: 'quiztime', role, hostUser: 7, guestUser: 8, opponentId: role === 'host' ? 8 : 7, opponentPseudo: role === 'host' ? 'B' : 'A', status: 'active', source: 'code',
});

/** Two sides of one relay session in one page: each pull reads the other's last push. */
function duel() {
  const slots: Record<'host' | 'guest', string | null> = { host: null, guest: null };
  const results: Record<'host' | 'guest', DuelOutcome[]> = { host: [], guest: [] };
  const mount = (role: 'host' | 'guest') => {
    const other = role === 'host' ? 'guest' : 'host';
    const view = render(
      <QuizTime session={session(role)} isHost={role === 'host'} onLeave={() => {}} onResult={(o) => results[role].push(o)}
        push={(p) => {
          slots[role] = p;
        }}
        pull={async () => ({ session: null, opponentPayload: slots[other], opponentUpdatedAt: null })} />,
    );
    return within(view.container);
  };
  return { slots, results, host: mount('host'), guest: mount('guest') };
}

describe('Quiz Time', () => {
  it.each<[string, number | null, number]>([
    ['another user', 30, 1],
    ['the guest', 8, 0],
    ['nobody known', null, 0],
  ])('plays a custom theme from the pending duel to the result, the author being %s', async (_name, authorId, rewards) => {
    vi.useFakeTimers();
    b.handle('quiz_theme_creator_reward', () => null);
    const { id } = store().add(theme({ authorId }));
    store().setPendingDuel({ source: id!, count: 3 });
    const { host, guest, results } = duel();
    expect(store().pendingDuel).toBeNull();
    expect(host.getByTestId('quiz-status').textContent).toBe('Connexion à l’adversaire…');
    expect(guest.getByTestId('quiz-waiting-host').textContent).toBe('En attente de l’hôte…');
    await passAsync(350);
    expect(host.getByTestId('quiz-status').textContent).toBe('Connecté');
    expect(guest.getByTestId('quiz-status').textContent).toBe('Connecté');
    expect(guest.getByTestId('quiz-question').textContent).toContain('Question 1/3');
    // The host answers everything right, the guest once.
    for (let i = 0; i < 3; i++) {
      fireEvent.click(host.getByTestId('quiz-choice-0'));
      expect(host.getByTestId('quiz-choice-0').className).toContain('right');
      fireEvent.click(guest.getByTestId(i === 0 ? 'quiz-choice-0' : 'quiz-choice-2'));
      await passAsync(850);
    }
    expect(host.getByTestId('quiz-waiting-opponent')).toBeTruthy();
    await passAsync(350);
    expect(host.getByTestId('quiz-result').textContent).toContain('Tu gagnes !');
    expect(host.getByTestId('quiz-score').textContent).toBe('Toi 3 — 1 Adversaire');
    expect(guest.getByTestId('quiz-result').textContent).toContain('L’adversaire gagne');
    expect(guest.queryByTestId('quiz-replay')).toBeNull();
    expect(results).toEqual({ host: ['win'], guest: ['loss'] });
    expect(b.callsOf('quiz_theme_creator_reward')).toEqual(rewards ? [{ token: 'tok', sessionId: 41, authorId: 30 }] : []);

    // A replay opens epoch 2: the guest drops its answers and plays the new questions.
    fireEvent.click(host.getByTestId('quiz-replay'));
    await passAsync(350);
    expect(guest.getByTestId('quiz-time').getAttribute('data-epoch')).toBe('2');
    expect(guest.getByTestId('quiz-question').textContent).toContain('Question 1/3');
    expect(host.getByTestId('quiz-opponent-progress').textContent).toBe('Adversaire : 0/3');
    expect(results).toEqual({ host: ['win'], guest: ['loss'] });
  });

  it('lets the host pick the theme and count when no duel is pending', async () => {
    vi.useFakeTimers();
    const { host, guest, slots } = duel();
    expect(host.getByTestId('quiz-setup-count-5').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(host.getByTestId('quiz-setup-count-10'));
    fireEvent.click(host.getByTestId('quiz-setup-start'));
    const pushed = JSON.parse(slots.host!);
    expect(Object.keys(pushed)).toEqual(['questions', 'answers', 'epoch', 'seq']);
    expect(pushed.questions).toHaveLength(10);
    expect(pushed.questions.every((q: { q: string }) => GENERAL_QUESTIONS.some((g) => g.q === q.q))).toBe(true);
    await passAsync(350);
    expect(guest.getByTestId('quiz-question').textContent).toContain('Question 1/10');
    expect(Object.keys(JSON.parse(slots.guest!))).toEqual(['answers', 'epoch', 'seq']);
  });
});

describe('Quiz Time guest', () => {
  it('leaves its own pending duel unused and waits for the host', () => {
    store().setPendingDuel({ source: 'general', count: 10 });
    const pushed: string[] = [];
    render(<QuizTime session={session('guest')} isHost={false} onLeave={() => {}} onResult={() => {}} push={(p) => pushed.push(p)}
      pull={async () => ({ session: null, opponentPayload: null, opponentUpdatedAt: null })} />);
    expect(store().pendingDuel).toBeNull();
    expect(screen.getByTestId('quiz-waiting-host')).toBeTruthy();
    expect(JSON.parse(pushed[0])).toEqual({ answers: [], epoch: 0, seq: 0 });
  });
});

describe('hot-seat quiz', () => {
  const rightIndex = () => GENERAL_QUESTIONS.find((q) => screen.getByTestId('quiz-question').textContent!.includes(q.q))!.answer;
  const play = async (answerRight: (player: number) => boolean) => {
    for (;;) {
      const pass = screen.queryByTestId('quiz-hs-pass');
      if (!pass) break;
      const player = Number(pass.getAttribute('data-player'));
      fireEvent.click(screen.getByTestId('quiz-hs-ready'));
      const right = rightIndex();
      fireEvent.click(screen.getByTestId(`quiz-choice-${answerRight(player) ? right : (right + 1) % 4}`));
      await passAsync(900);
    }
  };

  it('names the players, passes the device each turn for six rounds and reports player 1 when among the best', async () => {
    vi.useFakeTimers();
    const onScore = vi.fn();
    const onGameOver = vi.fn();
    render(<HotSeatQuiz resetKey={0} onScore={onScore} onGameOver={onGameOver} />);
    fireEvent.change(screen.getByTestId('quiz-hs-name-0'), { target: { value: '  Léa ' } });
    fireEvent.click(screen.getByTestId('quiz-hs-start'));
    const pass = screen.getByTestId('quiz-hs-pass');
    expect(pass.textContent).toContain('Round 1/6');
    expect(pass.textContent).toContain('Passe l’appareil à Léa');
    fireEvent.click(screen.getByTestId('quiz-hs-ready'));
    fireEvent.click(screen.getByTestId(`quiz-choice-${rightIndex()}`));
    await passAsync(899);
    expect(screen.queryByTestId('quiz-hs-pass')).toBeNull();
    await passAsync(1);
    expect(screen.getByTestId('quiz-hs-pass').textContent).toContain('Passe l’appareil à Joueur 2');
    await play(() => true);
    expect(screen.getAllByTestId('quiz-hs-score').map((li) => li.textContent)).toEqual(['🏆 Léa6 points', '🏆 Joueur 26 points']);
    expect(onScore).toHaveBeenLastCalledWith(6);
    expect(onGameOver).toHaveBeenCalledExactlyOnceWith(6);
  });

  it.each<[string, number, (p: number) => boolean, number]>([
    ['four players go past the 20 questions; player 1 alone best', 4, (p) => p === 0, 6],
    ['player 2 better: 0', 2, (p) => p === 1, 0],
  ])('%s', async (_name, players, answerRight, final) => {
    vi.useFakeTimers();
    const onGameOver = vi.fn();
    render(<HotSeatQuiz resetKey={0} onScore={() => {}} onGameOver={onGameOver} />);
    fireEvent.click(screen.getByTestId(`quiz-hs-count-${players}`));
    fireEvent.click(screen.getByTestId('quiz-hs-start'));
    await play(answerRight);
    expect(screen.getAllByTestId('quiz-hs-score')).toHaveLength(players);
    expect(onGameOver).toHaveBeenCalledExactlyOnceWith(final);
  });

  it('goes back to the setup on a new reset key', () => {
    const { rerender } = render(<HotSeatQuiz resetKey={0} onScore={() => {}} onGameOver={() => {}} />);
    fireEvent.click(screen.getByTestId('quiz-hs-start'));
    expect(screen.getByTestId('quiz-hs-pass')).toBeTruthy();
    rerender(<HotSeatQuiz resetKey={1} onScore={() => {}} onGameOver={() => {}} />);
    expect(screen.getByTestId('quiz-hs-setup')).toBeTruthy();
  });
});
