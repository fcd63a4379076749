// "Publier › Articles": the list, the reader and the editor of articles.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Pencil, Plus, Trash2, X } from 'lucide-react';
import { ArrowLeft } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState, Input, ReadFailure, SafeHtml } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useReloadStamp } from '../../shell/usePolling';
import { ChapterEditor } from '../journals/ChapterEditor';
import { articleMinutes, normalizeArticleTag, useArticlesStore, type Article } from './store';
import { useArticleTexts } from './texts';
import './articles.css';
import { formatDate } from '../../shell/i18n/time';

type Ta = ReturnType<typeof useArticleTexts>;
const dateText = (iso: string) => {
  const d = new Date(iso);
  return Number.isFinite(d.getTime()) ? formatDate(d, { day: 'numeric', month: 'long', year: 'numeric' }) : '';
};
const coverStyle = (src: string | null) => (src ? { backgroundImage: `url(${JSON.stringify(src)})` } : undefined);

function Meta({ a, ta, long }: { a: Article; ta: Ta; long?: boolean }) {
  return (
    <p className="qzn-art-meta">
      {a.authorPseudo} · {dateText(a.createdAt)} · {ta(long ? 'minutesLong' : 'minutes', { amount: articleMinutes(a.content) })}
    </p>
  );
}

function TagField({ tags, onChange, ta }: { tags: string[]; onChange(t: string[]): void; ta: Ta }) {
  const [text, setText] = useState('');
  const add = () => {
    const t = normalizeArticleTag(text);
    setText('');
    if (t && !tags.includes(t)) onChange([...tags, t]);
  };
  return (
    <div className="qzn-art-tags">
      {tags.map((t) => <span key={t} className="qzn-tag">#{t}</span>)}
      <input
        className="qzn-input" aria-label={ta('tags')} placeholder={ta('tagsHint')} value={text} data-testid="article-tag-input"
        onChange={(e) => setText(e.target.value)} onBlur={add}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ',') {
            e.preventDefault();
            add();
          } else if (e.key === 'Backspace' && !text && tags.length) onChange(tags.slice(0, -1));
        }}
      />
    </div>
  );
}

function Editor({ article, onDone, onError, ta }: { article: Article | null; onDone(): void; onError(text: string): void; ta: Ta }) {
  const token = useAuthStore((s) => s.token);
  const user = useAuthStore((s) => s.user);
  const [title, setTitle] = useState(article?.title ?? '');
  const [body, setBody] = useState(article?.content ?? '');
  const [tags, setTags] = useState<string[]>(article?.tags ?? []);
  const [cover, setCover] = useState<string | null>(article?.coverBase64 ?? null);
  const [busy, setBusy] = useState(false);
  const [titleError, setTitleError] = useState<string | null>(null);
  const act = useArticlesStore.getState().actions;
  const pickCover = (f: File | undefined) => {
    if (!f) return;
    const r = new FileReader();
    r.onload = () => setCover(String(r.result));
    r.readAsDataURL(f);
  };
  const save = async () => {
    if (!title.trim()) return setTitleError(ta('titleRequired'));
    setBusy(true);
    try {
      if (article) {
        await act.updateArticle(token, article.id, {
          ...(title.trim() !== article.title ? { title: title.trim() } : {}),
          ...(body !== article.content ? { content: body } : {}),
          ...(JSON.stringify(tags) !== JSON.stringify(article.tags) ? { tags } : {}),
          coverBase64: cover,
        });
      } else {
        await act.createArticle(token, { title: title.trim(), content: body, coverBase64: cover, tags, authorPseudo: user?.nickname || user?.displayName || ta('me') });
      }
      onDone();
    } catch (e) {
      onError(errorText(e) || ta(article ? 'updateFailed' : 'publishFailed'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-art-editor" data-testid="article-editor">
      <h3>{article ? ta('edit') : ta('new')}</h3>
      <Input label={ta('titleLabel')} maxLength={120} value={title} error={titleError} onChange={(e) => { setTitle(e.target.value.slice(0, 120)); setTitleError(null); }} data-testid="article-title" />
      <label className="qzn-btn qzn-btn-secondary qzn-btn-sm">{ta('cover')}<input type="file" accept="image/*" hidden onChange={(e) => pickCover(e.target.files?.[0])} /></label>
      {cover && (
        <div className="qzn-art-cover" style={coverStyle(cover)}>
          <button type="button" className="qzn-icon-btn" aria-label={ta('removeCover')} onClick={() => setCover(null)}><X size={14} /></button>
        </div>
      )}
      <ChapterEditor docKey={article?.id ?? 'new'} html={body} placeholder={ta('body')} linkPrompt={ta('linkPrompt')} tools="short" onChange={setBody} />
      <TagField tags={tags} onChange={setTags} ta={ta} />
      <div className="qzn-art-actions">
        <Button variant="ghost" onClick={onDone}>{ta('cancel')}</Button>
        <Button loading={busy} onClick={() => void save()} data-testid="article-save">{article ? ta('save') : ta('publish')}</Button>
      </div>
    </div>
  );
}

export default function ArticlesScreen() {
  const ta = useArticleTexts();
  const token = useAuthStore((s) => s.token);
  const articles = useArticlesStore((s) => s.articles);
  const openId = useArticlesStore((s) => s.openArticleId);
  const editingId = useArticlesStore((s) => s.editingArticleId);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Why the published articles could not be read; they are read again once
  // calls answer again.
  const [readFailure, setReadFailure] = useState<string | null>(null);
  const again = useReloadStamp(readFailure !== null);
  const act = useArticlesStore.getState().actions;
  const { t } = useTranslation();
  useEffect(() => {
    let live = true;
    if (!token) setReadFailure(null);
    else act.hydrateFromBDD(token).then(() => live && setReadFailure(null), (e: unknown) => live && setReadFailure(errorText(e)));
    return () => {
      live = false;
    };
  }, [token, again]);
  const open = articles.find((a) => a.id === openId) ?? null;
  const editing = articles.find((a) => a.id === editingId) ?? null;
  const remove = async (a: Article) => {
    if (!(await askConfirmation(`${ta('deleteAsk')}\n${ta('deleteHint')}`, { title: ta('deleteAsk'), kind: 'warning' }))) return;
    try {
      await act.deleteArticle(token, a.id);
    } catch (e) {
      setError(errorText(e) || ta('deleteFailed'));
    }
  };
  let body;
  if (creating || editing) {
    body = <Editor key={editing?.id ?? 'new'} article={editing} ta={ta} onError={setError} onDone={() => { setCreating(false); act.stopEdit(); }} />;
  } else if (open) {
    body = (
      <article className="qzn-art-reader" data-testid="article-reader">
        <Button size="sm" variant="ghost" leftIcon={<ArrowLeft size={14} />} onClick={act.closeArticle}>{ta('back')}</Button>
        {open.coverBase64 && <div className="qzn-art-cover" style={coverStyle(open.coverBase64)} />}
        <p>{open.tags.map((t) => <span key={t} className="qzn-tag">#{t}</span>)}</p>
        <h2 data-testid="article-reader-title">{open.title}</h2>
        <Meta a={open} ta={ta} long />
        <SafeHtml html={open.content} className="qzn-art-content" />
      </article>
    );
  } else if (!articles.length && readFailure !== null) {
    body = <ReadFailure testId="articles-failure" reason={readFailure} />;
  } else if (!articles.length) {
    body = <EmptyState title={ta('empty')} description={ta('emptyHint')} />;
  } else {
    body = (
      <div className="qzn-art-grid">
        {articles.map((a) => (
          <div key={a.id} className="qzn-art-card" data-testid="article-card" data-article-id={a.id}>
            <button type="button" className="qzn-art-open" onClick={() => act.openArticle(a.id)}>
              <span className="qzn-art-cover small" style={coverStyle(a.coverBase64)} />
              <span>{a.tags.slice(0, 3).map((t) => <span key={t} className="qzn-tag">#{t}</span>)}</span>
              <b>{a.title}</b>
              <Meta a={a} ta={ta} />
            </button>
            <span className="qzn-art-card-actions">
              <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={ta('edit')} onClick={() => act.startEdit(a.id)} data-testid="article-edit"><Pencil size={14} /></button>
              <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={ta('delete')} onClick={() => void remove(a)} data-testid="article-delete"><Trash2 size={14} /></button>
            </span>
          </div>
        ))}
      </div>
    );
  }
  return (
    <section className="qzn-articles" data-testid="articles-screen">
      <header>
        <div>
          <h2>{ta('title')}</h2>
          <p className="qzn-muted">{ta('subtitle')}</p>
        </div>
        {!creating && !editing && <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => { act.closeArticle(); setCreating(true); }} data-testid="article-new">{ta('new')}</Button>}
      </header>
      {error && (
        <p className="qzn-art-error" role="alert" data-testid="article-error">
          {error}
          <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={ta('dismiss')} onClick={() => setError(null)}><X size={14} /></button>
        </p>
      )}
      {readFailure !== null && articles.length > 0 && <p className="qzn-art-error" role="alert" data-testid="articles-failure">{t('kit.readFailed', 'Lecture impossible')} · {readFailure}</p>}
      {body}
    </section>
  );
}
