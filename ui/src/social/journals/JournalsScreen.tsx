// "Publier › Journaux": "Lire" (public discovery and the author's archive)
// and "Écrire" (the multi-chapter editor, its settings and the weekly digest).
import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowDown, ArrowUp, Plus, Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState, Input, ReadFailure, Tabs, TextArea } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useReadAgain } from '../../shell/usePolling';
import { usePublishedVideos } from '../served';
import { ChapterEditor } from './ChapterEditor';
import { ago, archive, compactCount, digestItems, discover, useDigestStore, weekStartOf } from './discovery';
import { JournalReader } from './JournalReader';
import { DESTINATIONS, GRADIENTS, gradientOf, LAYOUTS, layoutOf, MAX_TAGS, normalizeTag, TITLE_FONTS, wordCount, type JournalEntry, type JournalLayout } from './model';
import { journalActions, useJournalStore } from './store';
import { useJournalTexts } from './texts';
import './journals.css';
import { formatDate, formatDateTime } from '../../shell/i18n/time';

type Tj = ReturnType<typeof useJournalTexts>;

function JournalCard({ e, onOpen, tj, extra }: { e: JournalEntry; onOpen: () => void; tj: Tj; extra?: string }) {
  const g = gradientOf(e.coverDesign.bgGradient);
  const [key, count] = ago(e.publishedAt ?? e.updatedAt);
  return (
    <button type="button" className="qzn-jcard" onClick={onOpen} data-testid="journal-card" data-journal-id={e.id}>
      <span className="qzn-jcard-cover" style={{ background: g.css, color: g.text, fontFamily: TITLE_FONTS[e.coverDesign.titleFont] }}>
        <small>{layoutOf(e.layout).label}</small>
        <b>{e.title}</b>
      </span>
      {e.summary && <span className="qzn-jcard-summary">{e.summary}</span>}
      <span className="qzn-jcard-meta">
        {tj('discover.chap', { count: e.chapters.length })} · 👁 {compactCount(e.views)} · ♥ {compactCount(e.likes)} · {tj(`discover.ago.${key}`, { count })}
        {extra ? ` · ${extra}` : ''}
      </span>
      {e.tags.length > 0 && <span className="qzn-jr-tags">{e.tags.slice(0, 3).map((t) => <span key={t} className="qzn-tag">#{t}</span>)}</span>}
    </button>
  );
}

function Shelf({ title, hint, entries, open, tj, extra }: { title: string; hint?: string; entries: JournalEntry[]; open: (id: string) => void; tj: Tj; extra?: (e: JournalEntry) => string }) {
  if (!entries.length) return null;
  return (
    <section className="qzn-jshelf">
      <h3>{title}</h3>
      {hint && <p className="qzn-muted">{hint}</p>}
      <div className="qzn-jgrid">{entries.map((e) => <JournalCard key={e.id} e={e} onOpen={() => open(e.id)} tj={tj} extra={extra?.(e)} />)}</div>
    </section>
  );
}

function ReadSide({ tj, failure }: { tj: Tj; failure: string | null }) {
  const { t } = useTranslation();
  const entries = useJournalStore((s) => s.entries);
  const [tab, setTab] = useState<'discover' | 'archive'>('discover');
  const [layout, setLayout] = useState<JournalLayout | null>(null);
  const [reading, setReading] = useState<string | null>(null);
  const d = useMemo(() => discover(entries, layout), [entries, layout]);
  const a = useMemo(() => archive(entries), [entries]);
  if (reading) return <JournalReader journalId={reading} onBack={() => setReading(null)} />;
  return (
    <div className="qzn-jread" data-testid="journals-read">
      <header>
        <h2>{tj('discover.title')}</h2>
        <p className="qzn-muted">{tj('discover.subtitle')}</p>
      </header>
      <Tabs size="sm" ariaLabel={tj('discover.title')} value={tab} onChange={(v) => setTab(v as 'discover' | 'archive')} items={[{ value: 'discover', label: tj('discover.tabs.discover') }, { value: 'archive', label: tj('discover.tabs.archive') }]} />
      {tab === 'discover' ? (
        <>
          <label className="qzn-jfilter">
            {tj('discover.layoutFilter')}
            <select className="qzn-input" value={layout ?? ''} onChange={(e) => setLayout((e.target.value || null) as JournalLayout | null)}>
              <option value="">{tj('discover.layoutAll')}</option>
              {LAYOUTS.map((l) => <option key={l.id} value={l.id}>{l.label}</option>)}
            </select>
          </label>
          {d.empty && failure !== null ? (
            <ReadFailure testId="journals-failure" reason={failure} />
          ) : d.empty ? (
            <EmptyState title={tj('discover.empty')} description={tj('discover.emptyHint')} />
          ) : (
            <>
              {failure !== null && <p role="alert" data-testid="journals-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
              <Shelf title={tj('discover.top')} hint={tj('discover.topHint', { count: d.top.length })} entries={d.top} open={setReading} tj={tj} />
              <Shelf title={tj('discover.more')} hint={tj('discover.moreHint')} entries={d.others} open={setReading} tj={tj} />
              {d.shelves.map((s) => <Shelf key={s.tag} title={`#${s.tag}`} hint={tj('discover.shelfCount', { count: s.entries.length })} entries={s.entries} open={setReading} tj={tj} />)}
            </>
          )}
        </>
      ) : a.drafts.length + a.scheduled.length === 0 ? (
        <EmptyState title={tj('discover.archiveEmpty')} description={tj('discover.archiveEmptyHint')} />
      ) : (
        <>
          <Shelf title={tj('discover.drafts')} entries={a.drafts} open={setReading} tj={tj} />
          <Shelf title={tj('discover.scheduled')} entries={a.scheduled} open={setReading} tj={tj} extra={(e) => formatDateTime(e.scheduledAt ?? 0, { dateStyle: 'short', timeStyle: 'medium' })} />
        </>
      )}
    </div>
  );
}

/** "à l'instant", minutes, hours and days, then the date after 30 days. */
function modifiedText(at: number, tj: Tj, now = Date.now()) {
  const [key, count] = ago(at, now);
  if (key === 'now') return tj('settings.justNow');
  if (key === 'days' && count > 30) return formatDate(at, { dateStyle: 'short' });
  return tj(`discover.ago.${key}`, { count });
}

const toLocalInput = (ms: number) => {
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
};

function Settings({ e, chapterMinutes, tj }: { e: JournalEntry; chapterMinutes: number; tj: Tj }) {
  const token = useAuthStore((s) => s.token);
  const act = journalActions();
  const [tag, setTag] = useState('');
  const [busy, setBusy] = useState(false);
  const words = e.chapters.reduce((n, c) => n + wordCount(c.contentHtml), 0);
  const addTag = () => {
    const t = normalizeTag(tag);
    setTag('');
    if (!t || e.tags.includes(t) || e.tags.length >= MAX_TAGS) return;
    act.updateEntryMeta(e.id, { tags: [...e.tags, t] });
  };
  const publish = async () => {
    setBusy(true);
    try {
      if (e.status === 'published') {
        await act.unpublishEntry(e.id, token);
        showToast({ variant: 'success', title: tj('settings.unpublished') });
      } else {
        await act.publishEntry(e.id, token);
        showToast({ variant: 'success', title: tj('settings.published') });
      }
    } catch (err) {
      showToast({ variant: 'danger', title: e.status === 'published' ? tj('settings.actionFailed') : tj('settings.publishFailed'), description: errorText(err) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <aside className="qzn-je-settings" data-testid="journal-settings">
      <h3>{tj('settings.title')}</h3>
      <p><span className={`qzn-jbadge ${e.status}`} data-testid="journal-status">{tj(`status.${e.status}`)}</span> · {tj('settings.readTime')} {tj('reader.minutes', { count: chapterMinutes })} · {tj('settings.views')} {e.views} · {tj('settings.likes')} {e.likes}</p>
      <dl className="qzn-je-totals">
        <div><dt>{tj('settings.words')}</dt><dd>{words}</dd></div>
        <div><dt>{tj('settings.readTotal')}</dt><dd>{tj('reader.minutes', { count: e.chapters.reduce((n, c) => n + c.readingMinutes, 0) })}</dd></div>
        <div><dt>{tj('settings.chapters')}</dt><dd>{e.chapters.length}</dd></div>
        <div><dt>{tj('settings.modified')}</dt><dd>{modifiedText(e.updatedAt, tj)}</dd></div>
      </dl>
      <Input label={tj('settings.slug')} value={e.slug} onChange={(ev) => act.updateEntryMeta(e.id, { slug: ev.target.value })} />
      <TextArea label={tj('settings.summary')} value={e.summary} maxLength={500} onChange={(ev) => act.updateEntryMeta(e.id, { summary: ev.target.value.slice(0, 500) })} />
      <p className="qzn-muted">{tj('settings.summaryHint')}</p>
      <Input label={tj('settings.cover')} value={e.coverUrl} onChange={(ev) => act.updateEntryMeta(e.id, { coverUrl: ev.target.value })} />
      <Input label={tj('settings.tags')} placeholder={tj('settings.addTag')} value={tag} onChange={(ev) => setTag(ev.target.value)} onKeyDown={(ev) => { if (ev.key === 'Enter') { ev.preventDefault(); addTag(); } }} onBlur={addTag} data-testid="journal-tag-input" />
      <p className="qzn-jr-tags">{e.tags.map((t) => <button type="button" key={t} className="qzn-tag" onClick={() => act.updateEntryMeta(e.id, { tags: e.tags.filter((x) => x !== t) })}>#{t} ×</button>)}</p>
      <label className="qzn-jfilter">{tj('settings.layout')}
        <select className="qzn-input" value={e.layout} onChange={(ev) => act.updateEntryMeta(e.id, { layout: ev.target.value as JournalLayout })}>
          {LAYOUTS.map((l) => <option key={l.id} value={l.id}>{l.label} ({l.width} px)</option>)}
        </select>
      </label>
      <fieldset className="qzn-je-design">
        <legend>{tj('settings.design')}</legend>
        <label>{tj('settings.gradient')}
          <select className="qzn-input" value={e.coverDesign.bgGradient} onChange={(ev) => act.updateEntryMeta(e.id, { coverDesign: { ...e.coverDesign, bgGradient: ev.target.value } })}>
            {Object.keys(GRADIENTS).map((g) => <option key={g} value={g}>{g}</option>)}
          </select>
        </label>
        <label>{tj('settings.font')}
          <select className="qzn-input" value={e.coverDesign.titleFont} onChange={(ev) => act.updateEntryMeta(e.id, { coverDesign: { ...e.coverDesign, titleFont: ev.target.value } })}>
            {Object.keys(TITLE_FONTS).map((f) => <option key={f} value={f}>{f}</option>)}
          </select>
        </label>
        <label>{tj('settings.accent')}<input type="color" value={e.coverDesign.accentColor} onChange={(ev) => act.updateEntryMeta(e.id, { coverDesign: { ...e.coverDesign, accentColor: ev.target.value } })} /></label>
      </fieldset>
      <label className="qzn-jfilter">{tj('settings.visibility')}
        <select className="qzn-input" value={e.visibility} onChange={(ev) => act.updateEntryMeta(e.id, { visibility: ev.target.value as JournalEntry['visibility'] })}>
          {(['public', 'unlisted', 'followers'] as const).map((v) => <option key={v} value={v}>{tj(`settings.visibilities.${v}`)}</option>)}
        </select>
      </label>
      <label className="qzn-jfilter">{tj('settings.schedule')}
        <input type="datetime-local" className="qzn-input" min={toLocalInput(Date.now())} value={e.scheduledAt ? toLocalInput(e.scheduledAt) : ''} onChange={(ev) => {
          const at = ev.target.value ? new Date(ev.target.value).getTime() : null;
          act.schedulePublication(e.id, at !== null && Number.isFinite(at) ? Math.max(at, Date.now()) : null);
        }} />
      </label>
      {e.scheduledAt && e.scheduledAt > Date.now() && (
        <p>{tj('settings.scheduledFor', { date: formatDateTime(e.scheduledAt, { dateStyle: 'short', timeStyle: 'medium' }) })} <Button size="sm" variant="ghost" onClick={() => act.schedulePublication(e.id, null)}>{tj('settings.cancel')}</Button></p>
      )}
      <fieldset>
        <legend>{tj('settings.destinations', { count: e.destinations.length })}</legend>
        {DESTINATIONS.map((d) => (
          <label key={d.id} className="qzn-je-check"><input type="checkbox" checked={e.destinations.includes(d.id)} onChange={() => act.toggleDestination(e.id, d.id)} /> {tj(`destinationLabels.${d.id}`, { defaultValue: d.label })}</label>
        ))}
      </fieldset>
      <Digest tj={tj} />
      <Button fullWidth loading={busy} onClick={() => void publish()} data-testid="journal-publish">{e.status === 'published' ? tj('settings.unpublish') : tj('settings.publish')}</Button>
    </aside>
  );
}

function Digest({ tj }: { tj: Tj }) {
  const digests = useDigestStore((s) => s.digests);
  const [open, setOpen] = useState<string | null>(null);
  const day = (ms: number) => formatDate(ms, { day: 'numeric', month: 'short' });
  const generate = () => {
    const entries = useJournalStore.getState().entries;
    const weekStart = weekStartOf();
    const count = digestItems(entries, weekStart).length;
    useDigestStore.getState().actions.generateDigest(weekStart, entries);
    if (count) showToast({ variant: 'success', title: tj('digest.done'), description: tj('digest.doneHint', { count }) });
    else showToast({ title: tj('digest.empty'), description: tj('digest.emptyHint') });
  };
  return (
    <section className="qzn-je-digest">
      <h4>{tj('digest.title')}</h4>
      <Button size="sm" variant="secondary" onClick={generate}>{tj('digest.generate')}</Button>
      {digests.length === 0 ? <p className="qzn-muted">{tj('digest.none')}</p> : (
        <ul>
          {digests.slice(0, 5).map((d) => (
            <li key={d.id}>
              <button type="button" className="qzn-link" onClick={() => setOpen(open === d.id ? null : d.id)}>
                {tj('digest.week', { start: day(d.weekStart), end: day(d.weekStart + 6 * 86_400_000) })} · {tj('digest.items', { count: d.items.length })}
              </button>
              <Button size="sm" variant="ghost" onClick={() => useDigestStore.getState().actions.removeDigest(d.id)}>{tj('digest.remove')}</Button>
              {open === d.id && (d.items.length ? (
                <ol>{d.items.map((it) => <li key={it.journalId}><b>{it.title}</b> — {it.aiSummary} <small>👁 {it.views} · ♥ {it.likes}</small></li>)}</ol>
              ) : <p className="qzn-muted">{tj('digest.noItems')}</p>)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Embeds({ e, chapterId, tj }: { e: JournalEntry; chapterId: string; tj: Tj }) {
  const act = journalActions();
  const published = usePublishedVideos();
  const videos = useMemo(() => published.slice(0, 12), [published]);
  const [picking, setPicking] = useState(false);
  const chapter = e.chapters.find((c) => c.id === chapterId);
  const pickImage = (f: File | undefined) => {
    if (!f) return;
    const r = new FileReader();
    r.onload = () => act.addAttachment(e.id, chapterId, { kind: 'image', url: String(r.result), caption: f.name.slice(0, 80) });
    r.readAsDataURL(f);
  };
  return (
    <section className="qzn-je-embeds">
      <h4>{tj('editor.embeds')}</h4>
      <label className="qzn-btn qzn-btn-secondary qzn-btn-sm">{tj('editor.insertImage')}<input type="file" accept="image/*" hidden onChange={(ev) => pickImage(ev.target.files?.[0])} /></label>
      <Button size="sm" variant="secondary" onClick={() => setPicking(!picking)}>{tj('editor.insertVideo')}</Button>
      {picking && (videos.length ? (
        <ul>{videos.map((v) => <li key={v.id}><button type="button" className="qzn-link" onClick={() => { act.addAttachment(e.id, chapterId, { kind: 'video', url: '', refId: v.id, caption: v.title.slice(0, 100) }); setPicking(false); }}>{v.title}</button></li>)}</ul>
      ) : <p className="qzn-muted">{tj('editor.noVideo')}</p>)}
      {chapter?.attachments.map((a) => (
        <p key={a.id} className="qzn-je-attachment">
          {a.kind === 'image' ? '🖼' : `🎬 ${tj('editor.embeddedVideo')} ·`} {a.caption}
          <Button size="sm" variant="ghost" onClick={() => act.removeAttachment(e.id, chapterId, a.id)}>{tj('editor.removeAttachment')}</Button>
        </p>
      ))}
    </section>
  );
}

function WriteSide({ tj }: { tj: Tj }) {
  const token = useAuthStore((s) => s.token);
  const entries = useJournalStore((s) => s.entries);
  const currentId = useJournalStore((s) => s.currentEntryId);
  const currentChapterId = useJournalStore((s) => s.currentChapterId);
  const act = journalActions();
  const entry = entries.find((e) => e.id === currentId) ?? entries[0];
  const chapter = entry?.chapters.find((c) => c.id === currentChapterId) ?? entry?.chapters[0];
  const removeChapter = async (id: string, title: string) => {
    if (!entry) return;
    if (entry.chapters.length <= 1) return showToast({ variant: 'warning', title: tj('editor.impossible'), description: tj('editor.lastChapter') });
    if (await askConfirmation(tj('editor.removeChapterAsk', { title }))) act.removeChapter(entry.id, id);
  };
  const removeJournal = async () => {
    if (!entry || !(await askConfirmation(tj('editor.removeJournalAsk', { title: entry.title })))) return;
    try {
      await act.deleteEntry(entry.id, token);
    } catch (e) {
      showToast({ variant: 'danger', title: tj('editor.removeFailed'), description: errorText(e) });
    }
  };
  return (
    <div className="qzn-jwrite" data-testid="journals-write">
      <header>
        <h2>{tj('editor.title')}</h2>
        <p className="qzn-muted">{tj('editor.subtitle')}</p>
      </header>
      <div className="qzn-jwrite-cols">
        <nav className="qzn-je-side">
          <h3>{tj('editor.sidebar', { count: entries.length })} <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => act.createEntry('')} data-testid="journal-new">{tj('editor.new')}</Button></h3>
          <ul>
            {entries.map((e) => (
              <li key={e.id} className={e.id === entry?.id ? 'active' : ''}>
                <button type="button" className="qzn-je-entry" onClick={() => act.selectEntry(e.id)} data-testid="journal-entry">
                  {e.title} <span className={`qzn-jbadge ${e.status}`}>{tj(`status.${e.status}`)}</span> <small>{tj('discover.chap', { count: e.chapters.length })}</small>
                </button>
                {e.id === entry?.id && (
                  <ol className="qzn-je-chapters">
                    {e.chapters.map((c, i) => (
                      <li key={c.id} className={c.id === chapter?.id ? 'active' : ''}>
                        <button type="button" onClick={() => act.selectChapter(c.id)} data-testid="journal-chapter">{i + 1}. {c.title}</button>
                        <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={tj('editor.up')} disabled={i === 0} onClick={() => act.reorderChapter(e.id, c.id, -1)}><ArrowUp size={12} /></button>
                        <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={tj('editor.down')} disabled={i === e.chapters.length - 1} onClick={() => act.reorderChapter(e.id, c.id, 1)}><ArrowDown size={12} /></button>
                        <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={tj('editor.removeChapter')} onClick={() => void removeChapter(c.id, c.title)}><Trash2 size={12} /></button>
                      </li>
                    ))}
                  </ol>
                )}
              </li>
            ))}
          </ul>
          {entry && (
            <>
              <Button size="sm" variant="secondary" leftIcon={<Plus size={14} />} onClick={() => act.addChapter(entry.id)} data-testid="journal-add-chapter">{tj('editor.addChapter')}</Button>
              <Button size="sm" variant="ghost" leftIcon={<Trash2 size={14} />} onClick={() => void removeJournal()}>{tj('editor.removeJournal')}</Button>
            </>
          )}
        </nav>
        {!entry || !chapter ? (
          <EmptyState title={tj('editor.noneTitle')} description={tj('editor.noneHint')} />
        ) : (
          <>
            <main className="qzn-je-main">
              <Input label={tj('editor.journalTitle')} maxLength={200} value={entry.title} onChange={(ev) => act.updateEntryMeta(entry.id, { title: ev.target.value.slice(0, 200) })} data-testid="journal-title" />
              <Input label={tj('editor.chapterTitle')} maxLength={200} value={chapter.title} onChange={(ev) => act.updateChapter(entry.id, chapter.id, { title: ev.target.value.slice(0, 200) })} data-testid="chapter-title" />
              <ChapterEditor docKey={`${entry.id}/${chapter.id}`} html={chapter.contentHtml} placeholder={tj('editor.body')} linkPrompt={tj('editor.linkPrompt')} onChange={(html) => act.updateChapter(entry.id, chapter.id, { contentHtml: html })} />
              <Embeds e={entry} chapterId={chapter.id} tj={tj} />
            </main>
            <Settings e={entry} chapterMinutes={chapter.readingMinutes} tj={tj} />
          </>
        )}
      </div>
    </div>
  );
}

export default function JournalsScreen() {
  const tj = useJournalTexts();
  const token = useAuthStore((s) => s.token);
  const [mode, setMode] = useState<'read' | 'write'>(() => (useJournalStore.getState().currentEntryId ? 'write' : 'read'));
  // Why the published journals could not be read: those shown stay, and
  // they are read again once calls answer again.
  const read = useCallback(() => (token ? journalActions().hydrateFromBDD() : Promise.resolve()), [token]);
  const { failure } = useReadAgain(read, token ?? '');
  return (
    <section className="qzn-journals" data-testid="journals-screen" data-mode={mode}>
      <Tabs variant="pill" size="sm" ariaLabel={tj('discover.title')} value={mode} onChange={(v) => setMode(v as 'read' | 'write')} items={[{ value: 'read', label: tj('modes.read') }, { value: 'write', label: tj('modes.write') }]} />
      {mode === 'read' ? <ReadSide tj={tj} failure={failure} /> : <WriteSide tj={tj} />}
    </section>
  );
}
