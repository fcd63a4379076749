// The media review queue of the investigations section: totals, the queue
// (blurred until revealed), scans and decisions, and the inventory of stored
// media that can be queued.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { investigationsApi, type InventoryItem, type MediaTotals, type ReviewItem } from '../../api';
import { recordAction } from '../stores';

const STATUSES = ['pending', 'flagged', 'clean', 'skipped'] as const;
const SOURCES = ['post', 'avatar', 'banner', 'stream_thumb'] as const;

const failToast = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

function QueueItem({ item, onChanged }: { item: ReviewItem; onChanged(): void }) {
  const { t } = useTranslation();
  const [revealed, setRevealed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const scan = async () => {
    setBusy(true);
    try {
      const verdict = await investigationsApi.scanOne(item.id);
      const status = verdict.status;
      const text = t('adminMedia.scanDone', { status });
      setMessage(text);
      showToast({ variant: 'success', title: text });
      recordAction('media', `scan #${item.id} → ${status}`, String(item.user_id));
      onChanged();
    } catch (e) {
      setMessage(`${t('adminMedia.scanFailed')} · ${errorText(e)}`);
      failToast(t('adminMedia.scanFailed'), e);
    } finally {
      setBusy(false);
    }
  };
  const decide = async (decision: 'clean' | 'flagged' | 'skipped') => {
    setBusy(true);
    try {
      await investigationsApi.decide(item.id, decision);
      showToast({ variant: 'success', title: t('adminMedia.decided'), description: t(`adminMedia.status.${decision}`) });
      recordAction('media', `decide #${item.id} → ${decision}`, String(item.user_id));
      onChanged();
    } catch (e) {
      failToast(t('adminInv.failed'), e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className="qzn-admin-card" data-testid={`admin-media-${item.id}`}>
      <div className="qzn-admin-row">
        <strong>{t(`adminMedia.source.${item.source_type}`, { defaultValue: item.source_type })}</strong>
        <span className="qzn-muted">{item.user_pseudo ?? `#${item.user_id}`} · {item.created_at}</span>
        <span data-testid={`admin-media-${item.id}-status`}>{t(`adminMedia.status.${item.scan_status}`, { defaultValue: item.scan_status })}</span>
      </div>
      {item.original_deleted && <p className="qzn-admin-warn">{t('adminMedia.originalDeleted')}</p>}
      <div className={revealed ? 'qzn-admin-media' : 'qzn-admin-media is-blurred'}>
        {item.media_type === 'video' ? <video src={item.media_url} controls={revealed} muted /> : <img src={item.media_url} alt="" />}
      </div>
      <div className="qzn-admin-row">
        {!revealed && <Button size="sm" variant="ghost" onClick={() => setRevealed(true)}>{t('adminMedia.reveal')}</Button>}
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => void scan()} data-testid={`admin-media-${item.id}-scan`}>{t('adminMedia.scan')}</Button>
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => void decide('clean')} data-testid={`admin-media-${item.id}-clean`}>{t('adminMedia.ok')}</Button>
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => void decide('flagged')} data-testid={`admin-media-${item.id}-flag`}>{t('adminMedia.flag')}</Button>
        <Button size="sm" variant="secondary" disabled={busy} onClick={() => void decide('skipped')} data-testid={`admin-media-${item.id}-skip`}>{t('adminMedia.skip')}</Button>
      </div>
      {message && <p className="qzn-muted" data-testid="admin-media-message">{message}</p>}
    </li>
  );
}

function QueueForm({ onAdded }: { onAdded(): void }) {
  const { t } = useTranslation();
  const [url, setUrl] = useState('');
  const [userId, setUserId] = useState('');
  const [mediaType, setMediaType] = useState('image');
  const [sourceType, setSourceType] = useState<string>('post');
  const uid = /^\d+$/.test(userId.trim()) ? Number(userId.trim()) : null;
  const add = async () => {
    if (!url.trim() || uid === null) return;
    try {
      await investigationsApi.queueAdd({ mediaUrl: url.trim(), mediaType, sourceType, sourceRef: null, userId: uid, initialStatus: 'pending', note: null });
      showToast({ variant: 'success', title: t('adminMedia.added') });
      recordAction('media', `queue ${url.trim()}`, String(uid));
      setUrl('');
      onAdded();
    } catch (e) {
      failToast(t('adminMedia.addFailed'), e);
    }
  };
  return (
    <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); void add(); }}>
      <input className="qzn-input" placeholder={t('adminMedia.queueUrl')} aria-label={t('adminMedia.queueUrl')} value={url} onChange={(e) => setUrl(e.target.value)} data-testid="admin-media-queue-url" />
      <input className="qzn-input" placeholder={t('adminMedia.queueUser')} aria-label={t('adminMedia.queueUser')} value={userId} inputMode="numeric" onChange={(e) => setUserId(e.target.value)} data-testid="admin-media-queue-user" />
      <select className="qzn-input" aria-label={t('adminMedia.queueType')} value={mediaType} onChange={(e) => setMediaType(e.target.value)} data-testid="admin-media-queue-type">
        {(['image', 'video'] as const).map((x) => <option key={x} value={x}>{t(`adminMedia.type.${x}`)}</option>)}
      </select>
      <select className="qzn-input" aria-label={t('adminMedia.queueSource')} value={sourceType} onChange={(e) => setSourceType(e.target.value)} data-testid="admin-media-queue-source">
        {SOURCES.map((x) => <option key={x} value={x}>{t(`adminMedia.source.${x}`)}</option>)}
      </select>
      <Button type="submit" size="sm" disabled={!url.trim() || uid === null} data-testid="admin-media-queue-add">{t('adminMedia.queueAdd')}</Button>
    </form>
  );
}

function Queue({ reloadTotals }: { reloadTotals(): void }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState('');
  const [source, setSource] = useState('');
  const [items, setItems] = useState<ReviewItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      const rows = await investigationsApi.reviewList({ status: status || null, userId: null, source: source || null, limit: 200 });
      setItems(rows);
      setError(null);
    } catch (e) {
      setItems([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, [status, source]);
  const changed = () => {
    void load();
    reloadTotals();
  };
  return (
    <div>
      <QueueForm onAdded={changed} />
      <div className="qzn-admin-row">
        <select className="qzn-input" value={status} onChange={(e) => setStatus(e.target.value)} data-testid="admin-media-filter-status">
          <option value="">{t('adminMedia.allStatuses')}</option>
          {[...STATUSES, 'not_scanned'].map((s) => <option key={s} value={s}>{t(`adminMedia.status.${s}`)}</option>)}
        </select>
        <select className="qzn-input" value={source} onChange={(e) => setSource(e.target.value)} data-testid="admin-media-filter-source">
          <option value="">{t('adminMedia.allSources')}</option>
          {SOURCES.map((s) => <option key={s} value={s}>{t(`adminMedia.source.${s}`)}</option>)}
        </select>
        <Button size="sm" variant="ghost" onClick={changed}>{t('adminInv.refresh')}</Button>
      </div>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!items ? <Spinner /> : items.length === 0 ? <EmptyState title={t('adminMedia.queueEmpty')} /> : (
        <ul className="qzn-admin-list">{items.map((it) => <QueueItem key={it.id} item={it} onChanged={changed} />)}</ul>
      )}
    </div>
  );
}

function Inventory({ reloadTotals }: { reloadTotals(): void }) {
  const { t } = useTranslation();
  const [items, setItems] = useState<InventoryItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      const rows = await investigationsApi.inventory();
      setItems(rows);
      setError(null);
    } catch (e) {
      setItems([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  const add = async (it: InventoryItem, initialStatus: 'pending' | 'flagged') => {
    try {
      await investigationsApi.queueAdd({ mediaUrl: it.media_url, mediaType: it.media_type, sourceType: it.source_type, sourceRef: it.source_ref, userId: it.user_id, initialStatus, note: null });
      showToast({ variant: 'success', title: t('adminMedia.added') });
      recordAction('media', `queue ${it.source_type} ${it.source_ref} (${initialStatus})`, String(it.user_id));
      setItems((cur) => cur?.map((x) => (x === it ? { ...x, already_queued: true } : x)) ?? cur);
      reloadTotals();
    } catch (e) {
      failToast(t('adminMedia.addFailed'), e);
    }
  };
  if (!items) return <Spinner />;
  return (
    <div>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      <p className="qzn-muted">{t('adminMedia.inventoryCount', { count: items.length })}</p>
      <ul className="qzn-admin-list">
        {items.map((it, i) => (
          <li key={`${it.source_type}-${it.source_ref}-${i}`} className="qzn-admin-row" data-testid={`admin-inventory-${it.source_type}-${it.source_ref}`}>
            <span>{t(`adminMedia.source.${it.source_type}`, { defaultValue: it.source_type })}</span>
            <span className="qzn-muted">{it.user_pseudo ?? `#${it.user_id}`} · {it.created_at}</span>
            <span className="qzn-admin-url">{it.media_url}</span>
            {it.already_queued ? <span className="qzn-muted">{t('adminMedia.alreadyQueued')}</span> : (
              <>
                <Button size="sm" variant="secondary" onClick={() => void add(it, 'pending')}>{t('adminMedia.addPending')}</Button>
                <Button size="sm" variant="secondary" onClick={() => void add(it, 'flagged')}>{t('adminMedia.addFlagged')}</Button>
              </>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function MediaReview() {
  const { t } = useTranslation();
  const [view, setView] = useState<'queue' | 'inventory'>('queue');
  const [totals, setTotals] = useState<MediaTotals | null>(null);
  const loadTotals = () => {
    investigationsApi.mediaTotals().then(setTotals, () => setTotals(null));
  };
  useEffect(loadTotals, []);
  return (
    <div>
      <div className="qzn-admin-row" data-testid="admin-media-totals">
        {([...STATUSES, 'total'] as const).map((k) => <span key={k} className="qzn-admin-pill">{t(`adminMedia.totals.${k}`)} {totals?.[k] ?? 0}</span>)}
      </div>
      <div className="qzn-admin-row">
        <Button size="sm" variant={view === 'queue' ? 'primary' : 'secondary'} onClick={() => setView('queue')} data-testid="admin-media-view-queue">{t('adminMedia.viewQueue')}</Button>
        <Button size="sm" variant={view === 'inventory' ? 'primary' : 'secondary'} onClick={() => setView('inventory')} data-testid="admin-media-view-inventory">{t('adminMedia.viewInventory')}</Button>
      </div>
      {view === 'queue' ? <Queue reloadTotals={loadTotals} /> : <Inventory reloadTotals={loadTotals} />}
      <p className="qzn-muted qzn-admin-notice">{t('adminMedia.csamNotice')}</p>
    </div>
  );
}
