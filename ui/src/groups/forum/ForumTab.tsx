// The group's forum: category chips with their counts, a search, the paged
// topic list, the category tools of those who may manage them, the new-topic
// form and a topic's thread with its replies. Bodies are shown only through
// the forum sanitiser.
import { useCallback, useEffect, useRef, useState, type CSSProperties, type FormEvent } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { Lock, MessageSquarePlus, Pin, Plus, Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, SafeHtml, StyledUserName, Input } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useReloadWhenBack } from '../../shell/usePolling';
import { trackActivity } from '../../social';
import { useGroupPermission } from '../permissions';
import { forumApi } from './api';
import { ForumEditor } from './ForumEditor';
import {
  BODY_LIMIT, TITLE_LIMIT, bodyText, categoryArgs, categoryName, categoryFormError, forumTime, isBodyEmpty, newTopicCategory, readThread, readTopicList, searchTopics, topicFromRow, postFromRow, totalTopics,
  type CategoryForm, type ForumCategory, type ForumPost, type ForumTopic,
} from './logic';
import './forum.css';
import { isolate } from '../../shell/i18n/bidi';
import { tr } from '../../shell/i18n/tr';

const sessionExpired = () => tr('common.sessionExpired', 'Session expirée, reconnecte-toi.');
const fail = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

function Author({ a }: { a: { pseudo: string; nickname: string | null; usernameStyle: string | null } }) {
  return <StyledUserName nickname={a.nickname ?? a.pseudo} username={a.pseudo} style={a.usernameStyle} />;
}

function BodyCounter({ html }: { html: string }) {
  const length = Array.from(bodyText(html)).length;
  return <small className={`qzn-forum-counter${length > BODY_LIMIT ? ' over' : ''}`}>{`${length} / 16 000`}</small>;
}

// ---- categories ------------------------------------------------------------

function CategoryDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string; onClose: () => void; onCreated: () => void }) {
  const { t } = useTranslation();
  const empty: CategoryForm = { slug: '', name: '', emoji: '', color: '' };
  const [form, setForm] = useState(empty);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (open) {
      setForm(empty);
      setError(null);
    }
  }, [open]);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!useAuthStore.getState().token) return setError(sessionExpired());
    const problem = categoryFormError(form);
    if (problem) return setError(problem);
    const a = categoryArgs(form);
    setBusy(true);
    try {
      await forumApi.createCategory(groupId, a.slug, a.name, a.emoji, a.color);
      showToast({ variant: 'success', title: t('groupForum.categoryCreated', 'Catégorie créée') });
      onCreated();
      onClose();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const set = (k: keyof CategoryForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [k]: e.target.value }));
  return (
    <Dialog open={open} onClose={onClose} title={t('groupForum.newCategory', 'Nouvelle catégorie')} size="sm">
      <form className="qzn-forum-form" onSubmit={submit} data-testid="forum-category-form">
        <Input label={t('groupForum.slug', 'Slug')} value={form.slug} onChange={set('slug')} maxLength={64} placeholder={t('groupForum.slugExample', 'tournois_2024')} />
        <Input label={t('groupForum.name', 'Nom')} value={form.name} onChange={set('name')} maxLength={128} />
        <Input label={t('groupForum.emoji', 'Emoji')} value={form.emoji} onChange={set('emoji')} maxLength={16} />
        <Input label={t('groupForum.color', 'Couleur')} value={form.color} onChange={set('color')} maxLength={7} placeholder="#57b6ff" />
        {error && <p className="qzn-forum-error" role="alert">{error}</p>}
        <footer><Button type="submit" loading={busy}>{t('groupForum.create', 'Créer')}</Button></footer>
      </form>
    </Dialog>
  );
}

function Chips({ categories, selected, canManage, onSelect, onDelete }: {
  categories: ForumCategory[]; selected: string | null; canManage: boolean; onSelect: (slug: string | null) => void; onDelete: (c: ForumCategory) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="qzn-forum-chips" role="tablist" aria-label={t('groupForum.categories', 'Catégories du forum')}>
      <button type="button" role="tab" aria-selected={selected === null} className="qzn-forum-chip" onClick={() => onSelect(null)}>
        {t('groupForum.all', 'Tous')} <small>{totalTopics(categories)}</small>
      </button>
      {categories.map((c) => (
        <span key={c.id} className="qzn-forum-chip-wrap">
          <button type="button" role="tab" aria-selected={selected === c.slug} data-slug={c.slug} className="qzn-forum-chip" style={c.color ? ({ borderLeftColor: c.color } as CSSProperties) : undefined} onClick={() => onSelect(c.slug)}>
            {c.emoji ? `${c.emoji} ` : ''}<bdi>{categoryName(c)}</bdi> <small>{c.topicCount}</small>
          </button>
          {canManage && (
            <button type="button" className="qzn-forum-chip-del" aria-label={t('groupForum.deleteCategory', 'Supprimer la catégorie {{name}}', { name: categoryName(c) })} title={c.topicCount > 0 ? t('groupForum.emptyFirst', 'Vide la catégorie avant de la supprimer') : t('groupForum.deleteNamed', 'Supprimer {{name}}', { name: categoryName(c) })} onClick={() => onDelete(c)}>
              <Trash2 size={12} />
            </button>
          )}
        </span>
      ))}
    </div>
  );
}

// ---- new topic -------------------------------------------------------------

function NewTopicDialog({ open, groupId, categories, selected, onClose, onCreated }: {
  open: boolean; groupId: string; categories: ForumCategory[]; selected: string | null; onClose: () => void; onCreated: (t: ForumTopic) => void;
}) {
  const { t } = useTranslation();
  const [category, setCategory] = useState('general');
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setCategory(newTopicCategory(selected, categories));
    setTitle('');
    setBody('');
  }, [open]);
  const ready = title.trim() !== '' && !isBodyEmpty(body) && Array.from(bodyText(body)).length <= BODY_LIMIT;
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    if (!useAuthStore.getState().token) return showToast({ variant: 'danger', title: sessionExpired() });
    setBusy(true);
    try {
      const answer = await forumApi.createTopic(groupId, category, title.trim(), body);
      trackActivity('forum_topic_create');
      const topic = topicFromRow(answer.topic);
      showToast({ variant: 'success', title: t('groupForum.topicPublished', 'Topic publié') });
      onCreated({ ...topic, category: topic.category || category });
      onClose();
    } catch (err) {
      fail(t('groupForum.publishFailed', 'Publication impossible'), err);
    } finally {
      setBusy(false);
    }
  };
  const options = categories.length ? categories : [{ id: 'general', slug: 'general', name: 'Général', emoji: '💬', color: null, topicCount: 0 }];
  return (
    <Dialog open={open} onClose={onClose} title={t('groupForum.newTopic', 'Nouveau topic')} size="lg">
      <form className="qzn-forum-form" onSubmit={submit} data-testid="forum-new-topic">
        <label className="qzn-forum-label">
          {t('groupForum.category', 'Catégorie')}
          <select value={category} onChange={(e) => setCategory(e.target.value)}>
            {options.map((c) => <option key={c.slug} value={c.slug}>{c.emoji ? `${c.emoji} ` : ''}{categoryName(c)}</option>)}
          </select>
        </label>
        <Input label={t('groupForum.title', 'Titre')} value={title} maxLength={TITLE_LIMIT} onChange={(e) => setTitle(e.target.value)} />
        <ForumEditor value={body} onChange={setBody} minHeight={120} ariaLabel={t('groupForum.topicBody', 'Message du topic')} testId="forum-topic-editor" />
        <footer>
          <BodyCounter html={body} />
          <Button type="submit" loading={busy} disabled={!ready}>{t('groupForum.publish', 'Publier')}</Button>
        </footer>
      </form>
    </Dialog>
  );
}

// ---- thread ----------------------------------------------------------------

function Thread({ topicId, initial, onClose }: { topicId: string; initial: ForumTopic; onClose: (updated: ForumTopic) => void }) {
  const { t } = useTranslation();
  const [topic, setTopic] = useState<ForumTopic>(initial);
  const [posts, setPosts] = useState<ForumPost[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reply, setReply] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    forumApi.posts(topicId).then(
      (answer) => {
        if (!live) return;
        const thread = readThread(answer);
        if (thread.topic) setTopic(thread.topic);
        setPosts(thread.posts);
      },
      (e) => {
        if (!live) return;
        setError(errorText(e));
        setPosts([]);
      },
    );
    return () => {
      live = false;
    };
  }, [topicId]);
  const ready = !isBodyEmpty(reply) && Array.from(bodyText(reply)).length <= BODY_LIMIT;
  const send = async (e: FormEvent) => {
    e.preventDefault();
    if (!ready) return;
    if (!useAuthStore.getState().token) return showToast({ variant: 'danger', title: sessionExpired() });
    setBusy(true);
    try {
      const answer = await forumApi.reply(topicId, reply);
      trackActivity('forum_post_create');
      setPosts((p) => [...(p ?? []), postFromRow(answer.post)]);
      setTopic(topicFromRow(answer.topic));
      setReply('');
    } catch (err) {
      fail(t('groupForum.replyFailed', 'Réponse impossible'), err);
    } finally {
      setBusy(false);
    }
  };
  return (
    // The title the author wrote keeps its own direction in the dialog's heading.
    <Dialog open onClose={() => onClose(topic)} title={isolate(topic.title)} size="xl">
      <article className="qzn-forum-thread" data-testid="forum-thread" data-topic-id={topicId}>
        <header className="qzn-forum-meta">
          {topic.pinned && <Pin size={12} aria-label={t('groupForum.pinned', 'Épinglé')} />}
          {topic.locked && <Lock size={12} aria-label={t('groupForum.locked', 'Verrouillé')} />}
          <span><Trans i18nKey="groupForum.by" defaults="par <author />" components={{ author: <Author a={topic} /> }} /></span>
          <small>{forumTime(topic.createdAt)}</small>
        </header>
        <SafeHtml html={topic.body} variant="forum" className="qzn-forum-body" />
        <section className="qzn-forum-replies" aria-label={t('groupForum.replies', 'Réponses')}>
          {posts === null && <p className="qzn-forum-muted">{t('groupForum.loading', 'Chargement…')}</p>}
          {error && <p className="qzn-forum-error" role="alert">{error}</p>}
          {posts && posts.length === 0 && !error && <p className="qzn-forum-muted">{t('groupForum.noReplies', "Aucune réponse pour l'instant — sois le premier à répondre.")}</p>}
          {posts?.map((p) => (
            <div key={p.id} className="qzn-forum-reply" data-testid="forum-reply">
              <header className="qzn-forum-meta"><Author a={p} /> <small>{forumTime(p.createdAt)}</small></header>
              <SafeHtml html={p.body} variant="forum" className="qzn-forum-body" />
            </div>
          ))}
        </section>
        {topic.locked ? (
          <p className="qzn-forum-locked">{t('groupForum.lockedNotice', 'Ce topic est verrouillé — aucune nouvelle réponse possible.')}</p>
        ) : (
          <form className="qzn-forum-form" onSubmit={send} data-testid="forum-reply-form">
            <ForumEditor value={reply} onChange={setReply} minHeight={90} ariaLabel={t('groupForum.yourReply', 'Ta réponse')} testId="forum-reply-editor" />
            <footer>
              <BodyCounter html={reply} />
              <Button type="submit" loading={busy} disabled={!ready}>{t('groupForum.reply', 'Répondre')}</Button>
            </footer>
          </form>
        )}
      </article>
    </Dialog>
  );
}

// ---- the tab -----------------------------------------------------------------

export function ForumTab({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const canManage = [useGroupPermission(groupId, 'manage_channels', false), useGroupPermission(groupId, 'create_forum_category', false)].some(Boolean);
  const [category, setCategory] = useState<string | null>(null);
  const [categories, setCategories] = useState<ForumCategory[]>([]);
  const [topics, setTopics] = useState<ForumTopic[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [composing, setComposing] = useState(false);
  const [addingCategory, setAddingCategory] = useState(false);
  const [open, setOpen] = useState<ForumTopic | null>(null);
  const generation = useRef(0);
  const load = useCallback(async () => {
    const mine = ++generation.current;
    try {
      const list = readTopicList(await forumApi.topics(groupId, category));
      if (mine !== generation.current) return;
      setCategories(list.categories);
      setTopics(list.topics);
      setError(null);
    } catch (e) {
      // The topics shown stay: none is known to be gone.
      if (mine !== generation.current) return;
      setError(errorText(e));
    }
  }, [groupId, category]);
  useEffect(() => {
    void load();
  }, [load]);
  useReloadWhenBack(load, error !== null);
  const shown = searchTopics(topics ?? [], query);
  const pager = usePager(shown.length, `${category}|${query}`, 20);
  const removeCategory = async (c: ForumCategory) => {
    if (!useAuthStore.getState().token) return showToast({ variant: 'danger', title: sessionExpired() });
    if (c.topicCount > 0) return showToast({ variant: 'warning', title: t('groupForum.emptyFirst', 'Vide la catégorie avant de la supprimer') });
    try {
      await forumApi.deleteCategory(c.id);
      showToast({ variant: 'success', title: t('groupForum.categoryDeleted', 'Catégorie supprimée') });
      if (category === c.slug) setCategory(null);
      else void load();
    } catch (e) {
      fail(t('groupForum.deleteFailed', 'Suppression impossible'), e);
    }
  };
  return (
    <div className="qzn-forum" data-testid="group-forum">
      <div className="qzn-forum-top">
        <Chips categories={categories} selected={category} canManage={canManage} onSelect={setCategory} onDelete={removeCategory} />
        <div className="qzn-forum-actions">
          <input type="search" aria-label={t('groupForum.search', 'Chercher un topic')} placeholder={t('groupForum.search', 'Chercher un topic')} value={query} onChange={(e) => setQuery(e.target.value)} />
          {canManage && <Button variant="secondary" size="sm" leftIcon={<Plus size={14} />} onClick={() => setAddingCategory(true)}>{t('groupForum.category', 'Catégorie')}</Button>}
          <Button size="sm" leftIcon={<MessageSquarePlus size={14} />} onClick={() => setComposing(true)} data-testid="forum-new-topic-open">{t('groupForum.newTopic', 'Nouveau topic')}</Button>
        </div>
      </div>
      {error && <p className="qzn-forum-error" role="alert">{error}</p>}
      {topics === null ? (
        !error && <p className="qzn-forum-muted">{t('groupForum.loading', 'Chargement…')}</p>
      ) : shown.length === 0 ? (
        query.trim() ? <EmptyState title={t('groupForum.noMatch', 'Aucun topic ne correspond')} /> : <EmptyState title={t('groupForum.noTopics', 'Aucun topic')} description={t('groupForum.noTopicsHint', 'Sois le premier à lancer une discussion — clique sur « Nouveau topic ».')} />
      ) : (
        <>
          <ul className="qzn-forum-topics">
            {shown.slice(pager.start, pager.end).map((topic) => (
              <li key={topic.id}>
                <button type="button" className="qzn-forum-topic" data-testid="forum-topic" data-topic-id={topic.id} onClick={() => setOpen(topic)}>
                  <span className="qzn-forum-title">
                    {topic.pinned && <Pin size={12} aria-label={t('groupForum.pinned', 'Épinglé')} />}
                    {topic.locked && <Lock size={12} aria-label={t('groupForum.locked', 'Verrouillé')} />}
                    <bdi>{topic.title}</bdi>
                  </span>
                  <span className="qzn-forum-meta"><Trans i18nKey="groupForum.by" defaults="par <author />" components={{ author: <Author a={topic} /> }} /> · {forumTime(topic.createdAt)}</span>
                  <span className="qzn-forum-stats">
                    <span>{t('groupForum.replyCount', { count: topic.replyCount, defaultValue_one: '{{count}} réponse', defaultValue_other: '{{count}} réponses' })}</span>
                    {topic.lastReplyAt && <small>{t('groupForum.lastReply', 'dernière : {{when}}', { when: forumTime(topic.lastReplyAt) })}</small>}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <Pager pager={pager} total={shown.length} label={t('groupForum.pagerLabel', 'topic(s)')} hideWhenSingle />
        </>
      )}
      <NewTopicDialog
        open={composing}
        groupId={groupId}
        categories={categories}
        selected={category}
        onClose={() => setComposing(false)}
        onCreated={(t) => {
          if (category === t.category) void load();
          else setCategory(t.category);
        }}
      />
      <CategoryDialog open={addingCategory} groupId={groupId} onClose={() => setAddingCategory(false)} onCreated={() => void load()} />
      {open && (
        <Thread
          key={open.id}
          topicId={open.id}
          initial={open}
          onClose={(updated) => {
            setOpen(null);
            setTopics((list) => list?.map((t) => (t.id === updated.id ? updated : t)) ?? list);
          }}
        />
      )}
    </div>
  );
}
