// "Banissements": every ban of every player, stream, group and account bans
// side by side.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { moderationApi, type BanEntry, type PlayerBans } from '../../api';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { formatDateTime } from '../../../shell/i18n/time';

type Filter = 'all' | 'stream' | 'group' | 'account';

export const matchesBanFilter = (p: PlayerBans, f: Filter) =>
  f === 'all' || (f === 'stream' && p.streamCount > 0) || (f === 'group' && p.groupCount > 0) || (f === 'account' && p.accountBanned);

function PlayerRow({ p }: { p: PlayerBans }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <li className="qzn-admin-card" data-testid={`admin-ban-player-${p.userId}`}>
      <button type="button" className="qzn-admin-linkrow" onClick={() => setOpen(!open)} aria-expanded={open}>
        <strong>{p.pseudo}</strong>{' '}
        {p.streamCount > 0 && <span className="qzn-admin-pill">{t('adminBans.source.stream')} {p.streamCount}</span>}{' '}
        {p.groupCount > 0 && <span className="qzn-admin-pill">{t('adminBans.source.group')} {p.groupCount}</span>}{' '}
        {p.accountBanned && <span className="qzn-admin-pill">{t('adminBans.source.account')}</span>}{' '}
        <span className={p.total >= 3 ? 'qzn-admin-pill is-strong' : 'qzn-admin-pill'}>{t('adminBans.total', { count: p.total })}</span>
      </button>
      {open && (
        <ul className="qzn-admin-list">
          {p.entries.map((e, i) => (
            <li key={i}>
              {t(`adminBans.source.${e.source}`)} · {e.context}{e.permanent ? '' : ` · ${t('adminBans.temporary')}`}
              {e.createdAt ? ` · ${formatDateTime(e.createdAt, { dateStyle: 'short', timeStyle: 'medium' })}` : ''} · {e.reason || t('adminBans.unspecified')}
              {e.actorPseudo ? ` · ${t('adminBans.by', { name: e.actorPseudo })}` : ''}
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

export function BanishmentsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<PlayerBans[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<Filter>('all');
  const [search, setSearch] = useState('');
  const load = async () => {
    try {
      setRows(await moderationApi.bansByPlayer());
      setError(null);
    } catch (e) {
      setRows([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return (rows ?? []).filter((p) => matchesBanFilter(p, filter) && (!q || p.pseudo.toLowerCase().includes(q)));
  }, [rows, filter, search]);
  return (
    <div>
      <h2>{t('adminShell.sec.banishments.label')}</h2>
      <div className="qzn-admin-row">
        {(['all', 'stream', 'group', 'account'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'secondary'} onClick={() => setFilter(f)} data-testid={`admin-bans-filter-${f}`}>{t(`adminBans.filter.${f}`)}</Button>
        ))}
        <input className="qzn-input" placeholder={t('adminBans.search')} aria-label={t('adminBans.search')} value={search} onChange={(e) => setSearch(e.target.value)} data-testid="admin-bans-search" />
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminBans.refresh')}</Button>
      </div>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!rows ? <Spinner /> : shown.length === 0 ? <EmptyState title={t('adminBans.empty')} /> : (
        <ul className="qzn-admin-list">{shown.map((p) => <PlayerRow key={p.userId} p={p} />)}</ul>
      )}
    </div>
  );
}
