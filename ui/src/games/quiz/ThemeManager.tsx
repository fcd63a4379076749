// "Mes thématiques de quiz": the saved themes (copy as JSON, delete), the JSON
// import, and the editor of a new theme built one question at a time.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, Copy, Plus, Trash2, Upload } from 'lucide-react';
import { Button, CharacterCounter, Dialog, IconButton, Input } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { emptyDraft, isBlankDraft, questionFromDraft, type Draft } from './draft';
import type { QuizQuestion } from './questions';
import { cleanAuthorId, THEME_LIMITS, useQuizThemesStore } from './themes';
import type { ThemeEditorProps } from './types';
import { fr } from './texts';
import './quiz.css';

const T = fr.quizGames;
const COPIED_MS = 1500;

function ThemeList() {
  const { t } = useTranslation();
  const themes = useQuizThemesStore((s) => s.themes);
  const [copied, setCopied] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = (id: string) => {
    const text = useQuizThemesStore.getState().exportJson(id);
    const done = text === null ? undefined : navigator.clipboard?.writeText(text);
    if (!done) return showToast({ variant: 'warning', title: t('quizGames.manager.copyFailed', T.manager.copyFailed) });
    done.then(() => {
      if (timer.current) clearTimeout(timer.current);
      setCopied(id);
      timer.current = setTimeout(() => setCopied(null), COPIED_MS);
    }, () => showToast({ variant: 'warning', title: t('quizGames.manager.copyFailed', T.manager.copyFailed) }));
  };
  if (themes.length === 0) return <p data-testid="quiz-themes-empty">{t('quizGames.manager.empty', T.manager.empty)}</p>;
  return (
    <ul className="qzn-quiz-themes">
      {themes.map((th) => (
        <li key={th.id} className="qzn-quiz-theme" data-testid="quiz-theme-row" data-id={th.id}>
          <strong>{th.title}</strong>
          <span className="qzn-quiz-theme-actions">
            <IconButton variant="ghost" label={copied === th.id ? t('quizGames.manager.copied', T.manager.copied) : t('quizGames.manager.copy', T.manager.copy)} data-testid="quiz-theme-copy" data-copied={copied === th.id} onClick={() => copy(th.id)}>
              {copied === th.id ? <Check size={16} /> : <Copy size={16} />}
            </IconButton>
            <IconButton variant="ghost" label={t('quizGames.manager.remove', T.manager.remove)} data-testid="quiz-theme-delete" onClick={() => useQuizThemesStore.getState().remove(th.id)}>
              <Trash2 size={16} />
            </IconButton>
          </span>
          <small>
            {t('quizGames.questions', { count: th.questions.length })}
            {th.author ? ` · ${t('quizGames.manager.by', { author: th.author, defaultValue: T.manager.by })}` : ''}
          </small>
        </li>
      ))}
    </ul>
  );
}

function ImportBox({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const submit = () => {
    const r = useQuizThemesStore.getState().importJson(text);
    if (r.error !== undefined) return setError(r.error);
    showToast({ variant: 'success', title: t('quizGames.manager.imported', T.manager.imported) });
    onDone();
  };
  return (
    <div className="qzn-quiz-form">
      <label>
        {t('quizGames.manager.importLabel', T.manager.importLabel)}
        <textarea className="qzn-quiz-import" data-testid="quiz-import-text" value={text} spellCheck={false} onChange={(e) => {
          setText(e.target.value);
          setError(null);
        }} />
      </label>
      {error && <p className="qzn-quiz-error" role="alert" data-testid="quiz-import-error">{error}</p>}
      <div className="qzn-quiz-actions">
        <Button data-testid="quiz-import-submit" disabled={!text.trim()} onClick={submit}>{t('quizGames.manager.importDo', T.manager.importDo)}</Button>
        <Button variant="ghost" onClick={onDone}>{t('quizGames.editor.cancel', T.editor.cancel)}</Button>
      </div>
    </div>
  );
}

function NewTheme({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [title, setTitle] = useState('');
  const [author, setAuthor] = useState('');
  const [questions, setQuestions] = useState<QuizQuestion[]>([]);
  const [draft, setDraft] = useState<Draft>(emptyDraft);
  const [error, setError] = useState<string | null>(null);
  const edit = (change: Partial<Draft>) => {
    setDraft({ ...draft, ...change });
    setError(null);
  };
  const addDraft = (): QuizQuestion[] | null => {
    const r = questionFromDraft(draft);
    if (r.error !== undefined) {
      setError(r.error);
      return null;
    }
    const next = [...questions, r.question];
    setQuestions(next);
    setDraft(emptyDraft());
    setError(null);
    return next;
  };
  const save = () => {
    // A question typed but not added yet goes with the theme.
    const list = isBlankDraft(draft) ? questions : addDraft();
    if (!list) return;
    const r = useQuizThemesStore.getState().add({ title, author: author || null, authorId: cleanAuthorId(userId), questions: list });
    if (r.error !== undefined) return setError(r.error);
    showToast({ variant: 'success', title: t('quizGames.editor.saved', T.editor.saved) });
    onDone();
  };
  return (
    <div className="qzn-quiz-form" data-testid="quiz-editor">
      <Input label={t('quizGames.editor.title', T.editor.title)} data-testid="quiz-editor-title" value={title} maxLength={THEME_LIMITS.title} onChange={(e) => setTitle(e.target.value)}
        trailing={<CharacterCounter value={title} max={THEME_LIMITS.title} />} />
      <Input label={t('quizGames.editor.author', T.editor.author)} data-testid="quiz-editor-author" value={author} maxLength={THEME_LIMITS.author} onChange={(e) => setAuthor(e.target.value)} />
      {questions.length > 0 && (
        <ol className="qzn-quiz-drafted" data-testid="quiz-editor-questions">
          {questions.map((q, i) => (
            <li key={i}>
              <span>{q.q} <small>→ {q.choices[q.answer]}</small></span>
              <Button size="sm" variant="ghost" onClick={() => setQuestions(questions.filter((_, j) => j !== i))}>{t('quizGames.editor.removeQuestion', T.editor.removeQuestion)}</Button>
            </li>
          ))}
        </ol>
      )}
      <div className="qzn-quiz-draft">
        <Input label={t('quizGames.editor.statement', T.editor.statement)} data-testid="quiz-editor-statement" value={draft.q} maxLength={THEME_LIMITS.q} onChange={(e) => edit({ q: e.target.value })} />
        {draft.choices.map((c, i) => (
          <div key={i} className="qzn-quiz-proposal">
            <input type="radio" name="quiz-editor-right" checked={draft.answer === i} data-testid={`quiz-editor-right-${i}`}
              aria-label={`${t('quizGames.editor.right', T.editor.right)} · ${t('quizGames.editor.proposal', { n: i + 1, defaultValue: T.editor.proposal })}`} onChange={() => edit({ answer: i })} />
            <Input aria-label={t('quizGames.editor.proposal', { n: i + 1, defaultValue: T.editor.proposal })} placeholder={t('quizGames.editor.proposal', { n: i + 1, defaultValue: T.editor.proposal })}
              data-testid={`quiz-editor-choice-${i}`} value={c} maxLength={THEME_LIMITS.choice} onChange={(e) => edit({ choices: draft.choices.map((x, j) => (j === i ? e.target.value : x)) })} />
          </div>
        ))}
        <Input label={t('quizGames.editor.category', T.editor.category)} data-testid="quiz-editor-cat" value={draft.cat} maxLength={THEME_LIMITS.cat} onChange={(e) => edit({ cat: e.target.value })} />
        <Button variant="secondary" size="sm" leftIcon={<Plus size={14} />} data-testid="quiz-editor-add" onClick={() => addDraft()}>{t('quizGames.editor.addQuestion', T.editor.addQuestion)}</Button>
      </div>
      {error && <p className="qzn-quiz-error" role="alert" data-testid="quiz-editor-error">{error}</p>}
      <div className="qzn-quiz-actions">
        <Button data-testid="quiz-editor-save" onClick={save}>{t('quizGames.editor.save', T.editor.save)}</Button>
        <Button variant="ghost" onClick={onDone}>{t('quizGames.editor.cancel', T.editor.cancel)}</Button>
      </div>
    </div>
  );
}

type View = 'list' | 'import' | 'new';

export function ThemeManager({ onClose }: ThemeEditorProps) {
  const { t } = useTranslation();
  const [view, setView] = useState<View>('list');
  const back = () => setView('list');
  return (
    <Dialog open onClose={onClose} size="lg" title={t('quizGames.manager.title', T.manager.title)}>
      <div className="qzn-quiz" data-testid="quiz-theme-manager">
        {view === 'list' && (
          <>
            <div className="qzn-quiz-actions">
              <Button leftIcon={<Plus size={14} />} data-testid="quiz-new-theme" onClick={() => setView('new')}>{t('quizGames.manager.create', T.manager.create)}</Button>
              <Button variant="secondary" leftIcon={<Upload size={14} />} data-testid="quiz-import-open" onClick={() => setView('import')}>{t('quizGames.manager.import', T.manager.import)}</Button>
              <Button variant="ghost" onClick={onClose}>{t('quizGames.manager.close', T.manager.close)}</Button>
            </div>
            <ThemeList />
          </>
        )}
        {view === 'import' && <ImportBox onDone={back} />}
        {view === 'new' && <NewTheme onDone={back} />}
      </div>
    </Dialog>
  );
}
