// "Stockage médias": storage used per uploader and the published media, paged,
// with their real size on the media server.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { useAuthStore } from '../../../shell/stores/auth';
import { investigationsApi, type MediaPage, type UploaderTally } from '../../api';
import { pageCount } from '../investigations';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { formatBytes } from '../health';

const PER_PAGE = 25;

function UsageTab({ onPick }: { onPick(u: UploaderTally): void }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<UploaderTally[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    investigationsApi.usageByUser().then(setRows, (e: unknown) => { setRows([]); setError(errorText(e)); });
  }, []);
  if (!rows) return <Spinner />;
  const total = rows.reduce((s, r) => s + Math.max(0, r.total_bytes), 0);
  return (
    <div data-testid="admin-storage">
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      <p>{t('adminMedia.usageCount', { count: rows.length, total: formatBytes(total) })}</p>
      <table className="qzn-admin-table">
        <thead><tr><th>{t('adminMedia.colAuthor')}</th><th>{t('adminMedia.colCount')}</th><th>{t('adminMedia.colSize')}</th><th /></tr></thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.user_id} data-testid={`admin-storage-user-${r.user_id}`}>
              <td>{r.username || `#${r.user_id}`}</td>
              <td>{r.media_count}</td>
              <td>{formatBytes(r.total_bytes)}</td>
              <td><Button size="sm" variant="ghost" onClick={() => onPick(r)}>{t('adminMedia.seeMedia')}</Button></td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function ListTab({ filter, onClear }: { filter: UploaderTally | null; onClear(): void }) {
  const { t } = useTranslation();
  const [page, setPage] = useState(1);
  const [data, setData] = useState<MediaPage | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setPage(1), [filter]);
  useEffect(() => {
    setData(null);
    investigationsApi.mediaList(page, filter?.user_id ?? null, PER_PAGE).then(
      (d) => { setData(d); setError(null); },
      (e: unknown) => { setData({ items: [], total: 0, page, per_page: PER_PAGE }); setError(errorText(e)); },
    );
  }, [page, filter]);
  if (!data) return <Spinner />;
  const pages = pageCount(data.total, data.per_page || PER_PAGE);
  return (
    <div>
      {filter && (
        <div className="qzn-admin-row">
          <span>{t('adminMedia.filtered', { name: filter.username || `#${filter.user_id}` })}</span>
          <Button size="sm" variant="ghost" onClick={onClear}>{t('adminMedia.clearFilter')}</Button>
        </div>
      )}
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      <p>{t('adminMedia.listCount', { count: data.total })}</p>
      {data.items.length === 0 ? <EmptyState title={t('adminInv.none')} /> : (
        <table className="qzn-admin-table">
          <thead><tr><th>{t('adminMedia.colType')}</th><th>{t('adminMedia.colOrigin')}</th><th>{t('adminMedia.colAuthor')}</th><th>{t('adminMedia.colSize')}</th><th>{t('adminMedia.colDate')}</th><th /></tr></thead>
          <tbody>
            {data.items.map((m) => (
              <tr key={`${m.source}-${m.id}`} data-testid={`admin-media-item-${m.source}-${m.id}`}>
                <td>{t(`adminMedia.type.${m.kind}`, { defaultValue: m.kind })}</td>
                <td>{t(`adminMedia.origin.${m.source}`, { defaultValue: m.source })}</td>
                <td>{m.uploader || `#${m.uploader_id}`}</td>
                <td>{formatBytes(m.size_bytes)}</td>
                <td>{m.created_at}</td>
                <td><Button size="sm" variant="ghost" onClick={() => void framework.openUrl(m.url).catch(() => undefined)}>{t('adminMedia.openMedia')}</Button></td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="qzn-admin-row">
        <Button size="sm" variant="secondary" disabled={page <= 1} onClick={() => setPage(page - 1)}>{t('adminMedia.prev')}</Button>
        <span>{t('adminMedia.page', { page: data.page || page, total: pages })}</span>
        <Button size="sm" variant="secondary" disabled={page >= pages} onClick={() => setPage(page + 1)}>{t('adminMedia.next')}</Button>
      </div>
    </div>
  );
}

export function MediaSection(_props: SectionProps) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [tab, setTab] = useState<'usage' | 'list'>('usage');
  const [filter, setFilter] = useState<UploaderTally | null>(null);
  if (!token) return <EmptyState title={t('adminMedia.signIn')} />;
  return (
    <div>
      <h2>{t('adminShell.sec.media.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        <Button size="sm" variant={tab === 'usage' ? 'primary' : 'secondary'} onClick={() => setTab('usage')} data-testid="admin-media-tab-usage">{t('adminMedia.tabUsage')}</Button>
        <Button size="sm" variant={tab === 'list' ? 'primary' : 'secondary'} onClick={() => setTab('list')} data-testid="admin-media-tab-list">{t('adminMedia.tabList')}</Button>
      </div>
      {tab === 'usage' ? <UsageTab onPick={(u) => { setFilter(u); setTab('list'); }} /> : <ListTab filter={filter} onClear={() => setFilter(null)} />}
    </div>
  );
}
