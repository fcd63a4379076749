// The moderation policy section: the local catalogue of content categories
// with its simulator, and the server's list of banned words, which the back
// end applies to chats, messages, posts and comments.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { X } from 'lucide-react';
import { errorText } from '../../../shell/bridge';
import { askConfirmation } from '../../../shell/confirm';
import { Button, IconButton, Input, TextArea } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { bannedWordsApi, type BannedWordRecord } from '../../api';
import {
  POLICY_LANGS, POLICY_MODES, filterCategories, usePolicyStore, type CategoryFilter, type PolicyCategory, type PolicyLang, type PolicyMode, type Simulation,
} from '../policy';
import { policyTexts } from '../labels';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';

function KeywordEditor({ category }: { category: PolicyCategory }) {
  const { t } = useTranslation();
  const { addKeyword, removeKeyword } = usePolicyStore((s) => s.actions);
  const [lang, setLang] = useState<PolicyLang>('fr');
  const [value, setValue] = useState('');
  const add = () => {
    const r = addKeyword(category.id, lang, value);
    if (r.ok) {
      setValue('');
      recordAction('misc', t('adminPolicy.logKeywordAdd', { label: category.label, keyword: r.keyword, lang }), category.id);
    } else if (r.reason === 'duplicate') {
      showToast({ variant: 'warning', title: t('adminPolicy.keywordDuplicate') });
    }
  };
  return (
    <div className="qzn-admin-keywords">
      {POLICY_LANGS.filter((l) => category.keywords[l].length).map((l) => (
        <div key={l} className="qzn-admin-row">
          <span className="qzn-muted">{l}</span>
          {category.keywords[l].map((k) => (
            <span key={k} className="qzn-admin-chip">
              {k}
              <IconButton label={t('adminPolicy.removeKeyword', { keyword: k })} variant="ghost" onClick={() => {
                removeKeyword(category.id, l, k);
                recordAction('misc', t('adminPolicy.logKeywordRemove', { label: category.label, keyword: k, lang: l }), category.id);
              }}><X size={10} /></IconButton>
            </span>
          ))}
        </div>
      ))}
      <div className="qzn-admin-row">
        <select value={lang} onChange={(e) => setLang(e.target.value as PolicyLang)} aria-label={t('adminPolicy.keywordLang')}>
          {POLICY_LANGS.map((l) => <option key={l} value={l}>{l}</option>)}
        </select>
        <Input value={value} onChange={(e) => setValue(e.target.value)} placeholder={t('adminPolicy.keywordPlaceholder')} fullWidth={false} onKeyDown={(e) => e.key === 'Enter' && add()} />
        <Button size="sm" variant="secondary" disabled={!value.trim()} onClick={add}>{t('adminPolicy.keywordAdd')}</Button>
      </div>
    </div>
  );
}

function Catalogue() {
  const { t } = useTranslation();
  const categories = usePolicyStore((s) => s.categories);
  const scanCount = usePolicyStore((s) => s.scanCount);
  const { setEnabled, setMode, restoreDefaults } = usePolicyStore((s) => s.actions);
  const [filter, setFilter] = useState<CategoryFilter>('all');
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState<string | null>(null);
  const active = categories.filter((c) => c.enabled);
  const toggle = (c: PolicyCategory, enabled: boolean) => {
    const next = setEnabled(c.id, enabled);
    if (next) recordAction('misc', t(enabled ? 'adminPolicy.logEnabled' : 'adminPolicy.logDisabled', { label: next.label }), c.id);
  };
  const mode = (c: PolicyCategory, m: PolicyMode) => {
    const next = setMode(c.id, m);
    if (next) recordAction('misc', t('adminPolicy.logMode', { label: next.label, mode: m }), c.id);
  };
  const restore = async () => {
    if (await askConfirmation(t('adminPolicy.confirmRestore'), { kind: 'warning' })) restoreDefaults();
  };
  return (
    <section className="qzn-admin-card">
      <div className="qzn-admin-row qzn-admin-pills">
        <span>{t('adminPolicy.counters.active', { n: active.length })}</span>
        <span>{t('adminPolicy.counters.block', { n: active.filter((c) => c.mode === 'block').length })}</span>
        <span>{t('adminPolicy.counters.queue', { n: active.filter((c) => c.mode === 'queue').length })}</span>
        <span>{t('adminPolicy.counters.scans', { n: scanCount })}</span>
      </div>
      <div className="qzn-admin-row">
        {(['all', 'active', 'inactive'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'ghost'} onClick={() => setFilter(f)}>{t(`adminPolicy.filters.${f}`)}</Button>
        ))}
        <Input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('adminPolicy.search')} fullWidth={false} />
        <Button size="sm" variant="secondary" onClick={() => void restore()}>{t('adminPolicy.restore')}</Button>
      </div>
      <ul className="qzn-admin-list">
        {filterCategories(categories, filter, query).map((c) => (
          <li key={c.id} className="qzn-admin-card" data-testid={`admin-policy-${c.id}`}>
            <div className="qzn-admin-row">
              <label className="qzn-admin-row"><input type="checkbox" checked={c.enabled} onChange={(e) => toggle(c, e.target.checked)} /> <strong>{policyTexts(c).label}</strong></label>
              <select value={c.mode} onChange={(e) => mode(c, e.target.value as PolicyMode)} aria-label={t('adminPolicy.modeLabel', { label: policyTexts(c).label })}>
                {POLICY_MODES.map((m) => <option key={m} value={m}>{t(`adminPolicy.modes.${m}`)}</option>)}
              </select>
              <Button size="sm" variant="ghost" onClick={() => setOpen(open === c.id ? null : c.id)}>{t('adminPolicy.keywords')}</Button>
            </div>
            <p className="qzn-muted">{policyTexts(c).description}</p>
            {open === c.id && <KeywordEditor category={c} />}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Simulator() {
  const { t } = useTranslation();
  const run = usePolicyStore((s) => s.actions.run);
  const [text, setText] = useState('');
  const [result, setResult] = useState<Simulation | null>(null);
  return (
    <section className="qzn-admin-card" data-testid="admin-policy-simulator">
      <h3>{t('adminPolicy.simulator')}</h3>
      <TextArea value={text} onChange={(e) => setText(e.target.value)} placeholder={t('adminPolicy.simulatorPlaceholder')} />
      <Button size="sm" disabled={!text.trim()} onClick={() => setResult(run(text))} data-testid="admin-policy-simulate">{t('adminPolicy.analyse')}</Button>
      {result && (
        <div data-testid="admin-policy-result" data-decision={result.decision}>
          {result.matches.length === 0 ? <p>{t('adminPolicy.noMatch')}</p> : (
            <>
              <p><strong>{t(`adminPolicy.decision.${result.decision}`)}</strong></p>
              <ul className="qzn-admin-list">
                {result.matches.map((m) => (
                  <li key={m.id}>{policyTexts(m).label} · {t(`adminPolicy.modes.${m.mode}`)} · {m.keywords.join(', ')} · {m.langs.join(', ')}</li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
    </section>
  );
}

interface BannedWord { id: number; word: string; lang: string; active: boolean; addedByPseudo: string | null; note: string | null; createdAt: string }
const toWords = (rows: BannedWordRecord[]): BannedWord[] =>
  rows.map((r) => ({ id: r.id, word: r.word, lang: r.lang, active: r.active, addedByPseudo: r.added_by_pseudo, note: r.note, createdAt: r.created_at }));
// Each offered language comes as a [code, label] pair.
const toLanguages = (pairs: string[][]): [string, string][] =>
  pairs.filter((p) => typeof p[0] === 'string').map((p) => [p[0], p[1] ?? p[0]]);

function BannedWords() {
  const { t } = useTranslation();
  const [words, setWords] = useState<BannedWord[]>([]);
  const [langs, setLangs] = useState<[string, string][]>([['fr', 'Français']]);
  const [error, setError] = useState<string | null>(null);
  const [word, setWord] = useState('');
  const [lang, setLang] = useState('fr');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const load = useCallback(async () => {
    try {
      setWords(toWords(await bannedWordsApi.list()));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    }
  }, []);
  useEffect(() => {
    void load();
    void bannedWordsApi.languages().then((l) => {
      const list = toLanguages(l);
      if (list.length) setLangs(list);
    }, () => undefined);
  }, [load]);
  const add = async () => {
    const w = word.trim();
    if (!w) return;
    setBusy(true);
    try {
      await bannedWordsApi.add(w, lang, note.trim() || null);
      showToast({ variant: 'success', title: t('adminPolicy.words.added', { word: w.toLowerCase(), lang }) });
      recordAction('misc', t('adminPolicy.words.added', { word: w.toLowerCase(), lang }), `word-${w.toLowerCase()}`);
      setWord('');
      setNote('');
      await load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminPolicy.words.failed'), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  const toggle = async (w: BannedWord) => {
    try {
      await bannedWordsApi.setActive(w.id, !w.active);
      recordAction('misc', t(w.active ? 'adminPolicy.words.logOff' : 'adminPolicy.words.logOn', { word: w.word }), `word-${w.id}`);
      await load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminPolicy.words.failed'), description: errorText(e) });
    }
  };
  const remove = async (w: BannedWord) => {
    if (!(await askConfirmation(t('adminPolicy.words.confirmRemove', { word: w.word }), { kind: 'warning' }))) return;
    try {
      await bannedWordsApi.remove(w.id);
      recordAction('misc', t('adminPolicy.words.logRemove', { word: w.word }), `word-${w.id}`);
      await load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminPolicy.words.failed'), description: errorText(e) });
    }
  };
  return (
    <section className="qzn-admin-card" data-testid="admin-banned-words">
      <h3>{t('adminPolicy.words.title')}</h3>
      <p className="qzn-muted">{t('adminPolicy.words.hint')}</p>
      <div className="qzn-admin-row">
        <Input value={word} onChange={(e) => setWord(e.target.value)} placeholder={t('adminPolicy.words.word')} fullWidth={false} data-testid="admin-banned-word-input" maxLength={80} />
        <select value={lang} onChange={(e) => setLang(e.target.value)} aria-label={t('adminPolicy.words.lang')} data-testid="admin-banned-word-lang">
          {langs.map(([code, label]) => <option key={code} value={code}>{label}</option>)}
        </select>
        <Input value={note} onChange={(e) => setNote(e.target.value)} placeholder={t('adminPolicy.words.note')} fullWidth={false} data-testid="admin-banned-word-note" />
        <Button size="sm" loading={busy} disabled={!word.trim()} onClick={() => void add()} data-testid="admin-banned-word-add">{t('adminPolicy.words.add')}</Button>
      </div>
      {error && <p className="qzn-admin-error" role="alert">{error}</p>}
      {words.length === 0 && !error ? <p className="qzn-muted">{t('adminPolicy.words.none')}</p> : (
        <ul className="qzn-admin-list">
          {words.map((w) => (
            <li key={w.id} className="qzn-admin-row" data-testid={`admin-banned-word-${w.id}`} data-active={w.active}>
              <strong>{w.word}</strong>
              <span className="qzn-muted">{w.lang}</span>
              {!w.active && <span className="qzn-admin-warn">{t('adminPolicy.words.inactive')}</span>}
              {w.note && <span className="qzn-muted">{w.note}</span>}
              {w.addedByPseudo && <span className="qzn-muted">{t('adminPolicy.words.by', { name: w.addedByPseudo })}</span>}
              <Button size="sm" variant="ghost" onClick={() => void toggle(w)} data-testid={`admin-banned-word-${w.id}-toggle`}>{t(w.active ? 'adminPolicy.words.deactivate' : 'adminPolicy.words.activate')}</Button>
              <Button size="sm" variant="danger" onClick={() => void remove(w)} data-testid={`admin-banned-word-${w.id}-remove`}>{t('adminPolicy.words.remove')}</Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function PolicySection(_props: SectionProps) {
  return (
    <div className="qzn-admin-policy">
      <Catalogue />
      <Simulator />
      <BannedWords />
    </div>
  );
}
