// "Investigations": banned-word violations, the dossier of one account, the
// retroactive scan of stored content and the media review queue.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { investigationsApi, type ScanHit, type UserDossier, type UserSearchHit as Hit } from '../../api';
import { SCAN_LIMITS, VIOLATION_SOURCES, WINDOW_DAYS, dossierIdOf, groupByAuthor, type Violation } from '../investigations';
import { auditActionLabel, contentKindLabel, groupRoleLabel, tierLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { MediaReview } from './MediaReview';

function WindowSelect({ value, onChange, testId }: { value: number; onChange(n: number): void; testId: string }) {
  const { t } = useTranslation();
  return (
    <label className="qzn-field">
      <span className="qzn-field-label">{t('adminInv.window')}</span>
      <select className="qzn-input" value={value} onChange={(e) => onChange(Number(e.target.value))} data-testid={testId}>
        {WINDOW_DAYS.map((d) => <option key={d} value={d}>{t('adminInv.days', { count: d })}</option>)}
      </select>
    </label>
  );
}

function ViolationsTab() {
  const { t } = useTranslation();
  const [days, setDays] = useState(90);
  const [source, setSource] = useState('');
  const [word, setWord] = useState('');
  const [rows, setRows] = useState<Violation[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      setRows(await investigationsApi.violations({ userId: null, source: source || null, word: word.trim() || null, sinceDays: days, limit: 200 }));
      setError(null);
    } catch (e) {
      setRows([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, [days, source]);
  return (
    <div>
      <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); void load(); }}>
        <WindowSelect value={days} onChange={setDays} testId="admin-violations-days" />
        <label className="qzn-field">
          <span className="qzn-field-label">{t('adminInv.source')}</span>
          <select className="qzn-input" value={source} onChange={(e) => setSource(e.target.value)} data-testid="admin-violations-source">
            <option value="">{t('adminInv.allSources')}</option>
            {VIOLATION_SOURCES.map((s) => <option key={s} value={s}>{t(`adminInv.src.${s}`)}</option>)}
          </select>
        </label>
        <label className="qzn-field">
          <span className="qzn-field-label">{t('adminInv.word')}</span>
          <input className="qzn-input" value={word} onChange={(e) => setWord(e.target.value)} data-testid="admin-violations-word" />
        </label>
        <Button type="submit" size="sm">{t('adminInv.search')}</Button>
      </form>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!rows ? <Spinner /> : rows.length === 0 ? <EmptyState title={t('adminInv.noViolations')} /> : groupByAuthor(rows).map((g) => (
        <section key={g.userId} className="qzn-admin-card" data-testid={`admin-violations-user-${g.userId}`}>
          <h4>{g.pseudo ?? t('adminInv.userFallback', { id: g.userId })} · {t('adminInv.attempts', { count: g.items.length })}</h4>
          <ul className="qzn-admin-list">
            {g.items.map((v) => (
              <li key={v.id}>
                <span className="qzn-muted">{v.created_at} · {t(`adminInv.src.${v.source_type}`, { defaultValue: v.source_type })}</span> · <strong>{v.matched_word}</strong> · {v.content_excerpt}
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

type Dossier = UserDossier;

function DossierView({ d }: { d: Dossier }) {
  const { t } = useTranslation();
  const copy = () => {
    void navigator.clipboard?.writeText(String(d.user_id)).then(() => showToast({ variant: 'success', title: t('adminInv.idCopied') }), () => undefined);
  };
  const list = <T,>(title: string, items: T[], row: (x: T) => React.ReactNode, empty = t('adminInv.none')) => (
    <div className="qzn-admin-card">
      <h4>{title}</h4>
      {items.length === 0 ? <p className="qzn-muted">{empty}</p> : <ul className="qzn-admin-list">{items.map((x, i) => <li key={i}>{row(x)}</li>)}</ul>}
    </div>
  );
  return (
    <div data-testid="admin-dossier">
      <div className="qzn-admin-card">
        <div className="qzn-admin-row">
          <h3>{d.pseudo ?? t('adminInv.userFallback', { id: d.user_id })}</h3>
          <Button size="sm" variant="ghost" onClick={copy} data-testid="admin-dossier-copy">#{d.user_id} · {t('adminInv.copyId')}</Button>
          {d.tier && <span>{tierLabel(d.tier)}</span>}
        </div>
        <p className="qzn-muted">{d.email ?? ''}</p>
        <p>{t('adminInv.joinedLast', { joined: d.joined_at ?? '—', last: d.last_login_at ?? t('adminInv.never') })}</p>
        {d.bio && <p>{d.bio}</p>}
        <div className="qzn-admin-row">
          {(['violations', 'admin_actions', 'reports', 'posts', 'comments', 'groups'] as const).map((k) => (
            <span key={k} className="qzn-admin-pill" data-testid={`admin-dossier-total-${k}`}>{t(`adminInv.counters.${k}`)} {d.totals?.[k] ?? 0}</span>
          ))}
        </div>
      </div>
      {list(t('adminInv.listViolations'), d.violations ?? [], (v) => `${v.created_at} · ${v.matched_word} · ${v.content_excerpt}`, t('adminInv.clean'))}
      {list(t('adminInv.listActions'), d.admin_actions ?? [], (a) => `${a.created_at} · ${auditActionLabel(a.action)} · ${a.actor_pseudo ?? `#${a.actor_id}`}${a.note ? ` · ${a.note}` : ''}`)}
      {list(t('adminInv.listReports'), d.reports ?? [], (r) => `${r.created_at} · ${contentKindLabel(r.content_kind)} · ${r.reason ?? ''} · ${r.status ? t(`adminTickets.reportStatus.${r.status}`, { defaultValue: r.status }) : ''}`)}
      {list(t('adminInv.listGroups'), d.groups ?? [], (g) => `${g.name}${g.role ? ` · ${groupRoleLabel(g.role)}` : ''}`)}
      {list(t('adminInv.listPosts'), d.recent_posts ?? [], (p) => `${p.created_at} · ${p.content}`)}
    </div>
  );
}

function DossierTab() {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<Hit[] | null>(null);
  const [dossier, setDossier] = useState<Dossier | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const openDossier = async (id: number) => {
    setBusy(true);
    try {
      setDossier(await investigationsApi.dossier(id));
      setError(null);
    } catch (e) {
      setDossier(null);
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const search = async () => {
    const id = dossierIdOf(query);
    setHits(null);
    if (id !== null) {
      await openDossier(id);
      return;
    }
    try {
      setHits(await investigationsApi.searchUsers(query));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <div>
      <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); void search(); }}>
        <input className="qzn-input" placeholder={t('adminInv.dossierSearch')} aria-label={t('adminInv.dossierSearch')} value={query} onChange={(e) => setQuery(e.target.value)} data-testid="admin-dossier-id" />
        <Button type="submit" size="sm" loading={busy} disabled={busy || query.trim() === ''} data-testid="admin-dossier-open">{t('adminInv.open')}</Button>
      </form>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {hits && (hits.length === 0 ? <p className="qzn-muted">{t('adminInv.noHit')}</p> : (
        <ul className="qzn-admin-list">
          {hits.map((h) => (
            <li key={h.id}>
              <Button size="sm" variant="ghost" onClick={() => void openDossier(h.id)} data-testid={`admin-dossier-hit-${h.id}`}>{h.pseudo} · #{h.id}{h.tier ? ` · ${h.tier}` : ''}</Button>
            </li>
          ))}
        </ul>
      ))}
      {dossier && <DossierView d={dossier} />}
    </div>
  );
}


function ScanTab() {
  const { t } = useTranslation();
  const [days, setDays] = useState(30);
  const [limit, setLimit] = useState(500);
  const [word, setWord] = useState('');
  const [hits, setHits] = useState<ScanHit[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async () => {
    setBusy(true);
    try {
      setHits(await investigationsApi.scan(days, limit, word.trim() === '' ? null : word));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const counts = new Map<string, number>();
  for (const h of hits ?? []) counts.set(h.matched_word, (counts.get(h.matched_word) ?? 0) + 1);
  return (
    <div>
      <p className="qzn-admin-warn">{t('adminInv.scanWarning')}</p>
      <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); void run(); }}>
        <WindowSelect value={days} onChange={setDays} testId="admin-scan-days" />
        <label className="qzn-field">
          <span className="qzn-field-label">{t('adminInv.perSource')}</span>
          <select className="qzn-input" value={limit} onChange={(e) => setLimit(Number(e.target.value))} data-testid="admin-scan-limit">
            {SCAN_LIMITS.map((n) => <option key={n} value={n}>{n}</option>)}
          </select>
        </label>
        <label className="qzn-field">
          <span className="qzn-field-label">{t('adminInv.focusWord')}</span>
          <input className="qzn-input" value={word} onChange={(e) => setWord(e.target.value)} data-testid="admin-scan-word" />
        </label>
        <Button type="submit" size="sm" loading={busy} disabled={busy} data-testid="admin-scan-run">{t('adminInv.runScan')}</Button>
      </form>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {hits && (hits.length === 0 ? <EmptyState title={t('adminInv.scanClean')} /> : (
        <div data-testid="admin-scan-results">
          <p>{[...counts.entries()].map(([w, n]) => `${w} · ${t('adminInv.occurrences', { count: n })}`).join(' — ')}</p>
          <ul className="qzn-admin-list">
            {hits.map((h) => (
              <li key={`${h.source_type}-${h.source_ref}`}>
                <span className="qzn-muted">{h.created_at} · {t(`adminInv.src.${h.source_type}`, { defaultValue: h.source_type })} · {h.user_pseudo ?? t('adminInv.userFallback', { id: h.user_id })}</span> · <strong>{h.matched_word}</strong> · {h.content_excerpt}
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

const TABS = ['violations', 'dossier', 'scan', 'media'] as const;

export function InvestigationsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<(typeof TABS)[number]>('violations');
  return (
    <div>
      <h2>{t('adminShell.sec.investigations.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        {TABS.map((x) => (
          <Button key={x} size="sm" variant={tab === x ? 'primary' : 'secondary'} onClick={() => setTab(x)} data-testid={`admin-inv-tab-${x}`}>{t(`adminInv.tab.${x}`)}</Button>
        ))}
      </div>
      {tab === 'violations' && <ViolationsTab />}
      {tab === 'dossier' && <DossierTab />}
      {tab === 'scan' && <ScanTab />}
      {tab === 'media' && <MediaReview />}
    </div>
  );
}
