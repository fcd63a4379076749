import { beforeEach, describe, expect, it } from 'vitest';
import { accountKey, switchAccount } from '../../shell/stores/accountScope';
import { GENERAL_QUESTIONS } from './questions';
import { cleanAuthorId, newThemeId, sourceQuestions, useQuizThemesStore, validateTheme, type ThemeInput } from './themes';

const MALFORMED = 'Une question est mal formée (3+ caractères, 2-6 choix, answer valide).';
const question = (over: Record<string, unknown> = {}) => ({ q: 'Quelle couleur ?', choices: ['Rouge', 'Bleu'], answer: 0, cat: 'Art', ...over });
const theme = (over: Partial<ThemeInput> = {}): ThemeInput => ({ title: 'Couleurs', author: 'Léa', authorId: 12, questions: [question()], ...over });
const store = () => useQuizThemesStore.getState();

beforeEach(() => {
  localStorage.clear();
  switchAccount(null);
  store().reset();
});

describe('theme validation', () => {
  it.each<[string, Partial<ThemeInput>, string]>([
    ['blank title', { title: '   ' }, 'Titre requis (≤80 caractères).'],
    ['81-character title', { title: 'é'.repeat(81) }, 'Titre requis (≤80 caractères).'],
    ['no question', { questions: [] }, 'Au moins 1 question requise.'],
    ['101 questions', { questions: Array.from({ length: 101 }, () => question()) }, 'Max 100 questions par thème.'],
    ['one choice', { questions: [question({ choices: ['Seul'] })] }, MALFORMED],
    ['seven choices', { questions: [question({ choices: ['a', 'b', 'c', 'd', 'e', 'f', 'g'] })] }, MALFORMED],
    ['a blank choice', { questions: [question({ choices: ['Rouge', '  ', 'Vert'] })] }, MALFORMED],
    ['a choice that is not a text', { questions: [question({ choices: ['Rouge', 3] })] }, MALFORMED],
    ['2-character statement', { questions: [question({ q: ' ab ' })] }, MALFORMED],
    ['answer −1', { questions: [question({ answer: -1 })] }, MALFORMED],
    ['answer n', { questions: [question({ answer: 2 })] }, MALFORMED],
    ['answer 0.5', { questions: [question({ answer: 0.5 })] }, MALFORMED],
    ['answer as text', { questions: [question({ answer: '0' })] }, MALFORMED],
    ['a question that is not an object', { questions: [question(), 'Quelle ?'] }, MALFORMED],
  ])('refuses %s', (_name, over, error) => {
    expect(store().add(theme(over))).toEqual({ error });
    expect(store().themes).toEqual([]);
  });

  it('takes the limits themselves: 80 characters of title, 100 questions, 6 choices, a 3-character statement', () => {
    const ok = validateTheme(theme({
      title: '🎲'.repeat(80),
      questions: [question({ q: 'abc', choices: ['a', 'b', 'c', 'd', 'e', 'f'], answer: 5 }), ...Array.from({ length: 99 }, () => question())],
    }));
    expect(ok.error).toBeUndefined();
    expect(ok.theme?.questions).toHaveLength(100);
  });

  it('trims and cuts the texts by characters', () => {
    const { theme: t } = validateTheme(theme({
      title: '  Emoji  ',
      author: `  ${'ü'.repeat(40)}  `,
      questions: [question({ q: `  ${'😀'.repeat(300)}`, choices: [`  ${'x'.repeat(130)} `, ' Bleu '], answer: 1, cat: ` ${'c'.repeat(25)} ` })],
    }));
    expect(t?.title).toBe('Emoji');
    expect(t?.author).toBe('ü'.repeat(32));
    const q = t!.questions[0];
    expect(Array.from(q.q)).toHaveLength(280);
    expect(q.choices).toEqual(['x'.repeat(120), 'Bleu']);
    expect(q.cat).toBe('c'.repeat(20));
    expect(q.answer).toBe(1);
  });

  it('keeps a missing author and category empty', () => {
    const { theme: t } = validateTheme({ title: 'T', questions: [{ q: 'Oui ?', choices: ['oui', 'non'], answer: 0 }] });
    expect(t).toMatchObject({ author: null, authorId: null, questions: [{ cat: '' }] });
  });

  it.each<[unknown, number | null]>([[12, 12], ['12', 12], [' 7 ', 7], [0, null], [-3, null], [1.5, null], ['abc', null], [null, null], [undefined, null], [Number.MAX_SAFE_INTEGER + 2, null]])(
    'reads the author id %j as %j', (v, want) => expect(cleanAuthorId(v)).toBe(want),
  );
});

describe('theme ids', () => {
  it('joins the time in base 36 and five random base-36 characters', () => {
    let i = 0;
    const draws = [0, 0.999999, 0.5, 0.1, 0.35];
    expect(newThemeId(1_700_000_000_000, () => draws[i++])).toBe(`qt-${(1_700_000_000_000).toString(36)}-0zi3c`);
    expect(newThemeId()).toMatch(/^qt-[0-9a-z]+-[0-9a-z]{5}$/);
  });
});

describe('import and export', () => {
  it.each<[string, string, string]>([
    ['unreadable text', '{title:', 'JSON invalide.'],
    ['empty text', '', 'JSON invalide.'],
    ['an array', '[]', 'Format inattendu.'],
    ['a number', '42', 'Format inattendu.'],
    ['null', 'null', 'Format inattendu.'],
    ['no questions', '{"title":"T"}', 'Format inattendu.'],
    ['questions not a list', '{"title":"T","questions":{}}', 'Format inattendu.'],
    ['a title that is not a text', '{"title":3,"questions":[]}', 'Format inattendu.'],
    ['a question of one choice', JSON.stringify(theme({ questions: [question({ choices: ['Seul'], answer: 0 })] })), MALFORMED],
  ])('refuses %s', (_name, text, error) => {
    expect(store().importJson(text)).toEqual({ error });
    expect(store().themes).toEqual([]);
  });

  it('exports indented by 2 spaces and imports it back as a new theme with the same author id', () => {
    const { id } = store().add(theme({ questions: [question(), question({ q: 'Quel chiffre ?', choices: ['1', '2', '3'], answer: 2, cat: '' })] }));
    const text = store().exportJson(id!)!;
    expect(text.split('\n')[1]).toBe('  "title": "Couleurs",');
    expect(JSON.parse(text)).toEqual({
      title: 'Couleurs', author: 'Léa', authorId: 12,
      questions: [{ q: 'Quelle couleur ?', choices: ['Rouge', 'Bleu'], answer: 0, cat: 'Art' }, { q: 'Quel chiffre ?', choices: ['1', '2', '3'], answer: 2, cat: '' }],
    });
    const again = store().importJson(text);
    expect(again.id).toBeDefined();
    expect(again.id).not.toBe(id);
    const [imported, original] = store().themes;
    expect(imported.id).toBe(again.id);
    expect({ ...imported, id: '', createdAt: 0 }).toEqual({ ...original, id: '', createdAt: 0 });
  });

  it('answers null for an unknown theme', () => {
    expect(store().exportJson('qt-none')).toBeNull();
  });
});

describe('pending duel', () => {
  it('is taken once, and goes with its theme', () => {
    const { id } = store().add(theme());
    store().setPendingDuel({ source: id!, count: 1 });
    expect(store().takePendingDuel()).toEqual({ source: id, count: 1 });
    expect(store().takePendingDuel()).toBeNull();
    store().setPendingDuel({ source: id!, count: 1 });
    store().remove(id!);
    expect(store().pendingDuel).toBeNull();
    store().setPendingDuel({ source: 'general', count: 0 });
    expect(store().pendingDuel).toBeNull();
  });

  it('finds the questions of a source', () => {
    const { id } = store().add(theme());
    expect(sourceQuestions('general', store().themes)).toBe(GENERAL_QUESTIONS);
    expect(sourceQuestions(id!, store().themes)).toHaveLength(1);
    expect(sourceQuestions('qt-gone', store().themes)).toBeNull();
  });
});

describe('storage', () => {
  it('keeps only the themes, per account, and drops stored themes that fail the checks', async () => {
    switchAccount('7');
    const { id } = store().add(theme());
    store().setPendingDuel({ source: id!, count: 1 });
    const saved = JSON.parse(localStorage.getItem(accountKey('qu3nzo.quiz-themes.v1', '7'))!);
    expect(Object.keys(saved.state)).toEqual(['themes']);
    saved.state.themes.push({ ...saved.state.themes[0], id: 'qt-bad', questions: [question({ answer: 9 })] });
    localStorage.setItem(accountKey('qu3nzo.quiz-themes.v1', '7'), JSON.stringify(saved));
    switchAccount('8');
    expect(store().themes).toEqual([]);
    switchAccount('7');
    await Promise.resolve();
    expect(store().themes.map((t) => t.id)).toEqual([id]);
    expect(store().pendingDuel).toBeNull();
  });
});
