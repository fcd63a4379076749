// "Groupes & Assos": every group with its owner, visibility, category and
// reports; visibility, forced deletion, ownership transfer and the official
// status requests.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { askConfirmation } from '../../../shell/confirm';
import { Button, EmptyState, ReadFailure, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { useReadAgain } from '../../../shell/usePolling';
import { groupCommandsApi, moderationApi, officialRequestsApi } from '../../api';
import type { OfficialRequest } from '../../../generated/groups.records';
import { GROUP_CATEGORIES, groupCounters, mapGroup, policyCheck, type AdminGroup } from '../groups';
import { groupRoleLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';
import './sections.css';


const failToast = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

function GroupRow({ g, onDeleted, onChanged, reload }: { g: AdminGroup; onDeleted(): void; onChanged(g: AdminGroup): void; reload(): void }) {
  const { t } = useTranslation();
  const [newOwner, setNewOwner] = useState('');
  const verdict = policyCheck(g);
  const run = async (work: () => Promise<unknown>, done: string, summary: string, after: () => void) => {
    try {
      await work();
      showToast({ variant: 'success', title: done, description: g.name });
      recordAction('group', summary, `group-${g.id}`);
      after();
    } catch (e) {
      failToast(t('adminLists.failed'), e);
    }
  };
  const next = g.visibility === 'public' ? 'private' : 'public';
  const owner = newOwner.trim();
  return (
    <li className="qzn-admin-card" data-testid={`admin-group-${g.id}`}>
      <div className="qzn-admin-row">
        <strong>{g.name}</strong>
        {g.isOfficial && <span className="qzn-admin-pill">{t('adminGroups.official')}</span>}
        <span className="qzn-muted">{g.slug} · {t(`adminGroups.category.${g.category}`)} · {t(`adminGroups.visibility.${g.visibility}`)}</span>
        <span className="qzn-muted">{t('adminGroups.owner', { pseudo: g.ownerPseudo })} · {t('adminGroups.members', { count: g.membersCount })} · trust {g.trustScore}</span>
        {g.flagsCount > 0 && <span className={g.flagsCount >= 5 ? 'qzn-admin-pill is-strong' : 'qzn-admin-pill'}>{t('adminGroups.flags', { count: g.flagsCount })}</span>}
      </div>
      {g.description && <p className="qzn-muted">{g.description}</p>}
      {verdict.kind === 'match' && <p className="qzn-admin-warn" data-testid={`admin-group-${g.id}-policy`}>{t(`adminGroups.policy.${verdict.reason}`)}</p>}
      {verdict.kind === 'ambiguous' && <p className="qzn-muted" data-testid={`admin-group-${g.id}-policy`}>{t('adminGroups.ambiguous')}</p>}
      {g.staff.length > 0 && <p className="qzn-muted">{g.staff.map((s) => `${s.pseudo} (${groupRoleLabel(s.role)})`).join(' · ')}</p>}
      <div className="qzn-admin-row">
        <Button size="sm" variant="secondary" onClick={() => void run(() => moderationApi.groupSetVisibility(g.id, next), t('adminGroups.visibilityChanged'), `visibility ${g.name} → ${next}`, () => onChanged({ ...g, visibility: next }))} data-testid={`admin-group-${g.id}-visibility`}>
          {t(next === 'public' ? 'adminGroups.makePublic' : 'adminGroups.makePrivate')}
        </Button>
        <Button size="sm" variant="secondary" onClick={() => void (async () => {
          if (!(await askConfirmation(t('adminGroups.confirmDelete', { name: g.name })))) return;
          await run(() => moderationApi.groupForceDelete(g.id), t('adminGroups.deleted'), `force delete ${g.name}`, onDeleted);
        })()} data-testid={`admin-group-${g.id}-delete`}>{t('adminGroups.forceDelete')}</Button>
        <input className="qzn-input" placeholder={t('adminGroups.transferTo')} aria-label={t('adminGroups.transferTo')} value={newOwner} onChange={(e) => setNewOwner(e.target.value)} data-testid={`admin-group-${g.id}-owner`} />
        <Button size="sm" variant="secondary" disabled={owner === ''} onClick={() => void run(() => groupCommandsApi.transferOwnership(g.id, owner), t('adminGroups.transferred'), `transfer ${g.name} → ${owner}`, () => { setNewOwner(''); reload(); })} data-testid={`admin-group-${g.id}-transfer`}>{t('adminGroups.transfer')}</Button>
      </div>
    </li>
  );
}

function OfficialRequests({ onApproved }: { onApproved(groupId: string): void }) {
  const { t } = useTranslation();
  // Requests never read are not known to be none: why shows instead. Those
  // reviewed here leave the list read.
  const { data: read, failure } = useReadAgain(officialRequestsApi.list);
  const [reviewed, setReviewed] = useState<string[]>([]);
  const rows = read && read.filter((r) => !reviewed.includes(r.group_id));

  const review = async (r: OfficialRequest, approve: boolean) => {
    try {
      await officialRequestsApi.review(r.group_id, approve);
      showToast({ variant: 'success', title: t('adminGroups.reviewed'), description: r.name });
      recordAction('group', `${approve ? 'approve' : 'reject'} official ${r.name}`, `group-${r.group_id}`);
      setReviewed((done) => [...done, r.group_id]);
      if (approve) onApproved(r.group_id);
    } catch (e) {
      failToast(t('adminLists.failed'), e);
    }
  };
  return (
    <div className="qzn-admin-card">
      <h4>{t('adminGroups.requests')}</h4>
      {!rows && failure !== null ? <ReadFailure testId="admin-official-failure" reason={failure} /> : !rows ? <Spinner /> : rows.length === 0 ? <p className="qzn-muted">{t('adminGroups.noRequests')}</p> : (
        <ul className="qzn-admin-list">
          {rows.map((r) => (
            <li key={r.group_id} className="qzn-admin-row" data-testid={`admin-official-${r.group_id}`}>
              <strong>{r.name}</strong>
              <span className="qzn-muted">{r.requested_by_pseudo} · {t('adminGroups.members', { count: r.member_count })} · {r.requested_at ?? ''}</span>
              <Button size="sm" onClick={() => void review(r, true)}>{t('adminGroups.approve')}</Button>
              <Button size="sm" variant="secondary" onClick={() => void review(r, false)}>{t('adminGroups.reject')}</Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function GroupsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [list, setList] = useState<AdminGroup[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [visibility, setVisibility] = useState<'all' | 'public' | 'private'>('all');
  const [category, setCategory] = useState('');
  const [search, setSearch] = useState('');
  const load = async () => {
    try {
      setList((await moderationApi.groups()).map(mapGroup));
      setError(null);
    } catch (e) {
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return (list ?? []).filter((g) => (visibility === 'all' || g.visibility === visibility) && (!category || g.category === category)
      && (!q || g.name.toLowerCase().includes(q) || g.slug.includes(q) || g.ownerPseudo.toLowerCase().includes(q)));
  }, [list, visibility, category, search]);
  const update = (next: AdminGroup) => setList((cur) => cur?.map((g) => (g.id === next.id ? next : g)) ?? cur);
  return (
    <div>
      <h2>{t('adminShell.sec.groups.label')}</h2>
      <div className="qzn-admin-row">
        <select className="qzn-input" value={visibility} onChange={(e) => setVisibility(e.target.value as typeof visibility)} data-testid="admin-groups-visibility">
          {(['all', 'public', 'private'] as const).map((v) => <option key={v} value={v}>{t(`adminGroups.visibility.${v}`)}</option>)}
        </select>
        <select className="qzn-input" value={category} onChange={(e) => setCategory(e.target.value)} data-testid="admin-groups-category">
          <option value="">{t('adminGroups.allCategories')}</option>
          {GROUP_CATEGORIES.map((c) => <option key={c} value={c}>{t(`adminGroups.category.${c}`)}</option>)}
        </select>
        <input className="qzn-input" placeholder={t('adminGroups.search')} aria-label={t('adminGroups.search')} value={search} onChange={(e) => setSearch(e.target.value)} data-testid="admin-groups-search" />
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminLists.refresh')}</Button>
      </div>
      {error ? <p role="alert" className="qzn-admin-error">{error}</p> : !list ? <Spinner /> : (
        <>
          <p className="qzn-muted" data-testid="admin-groups-counters">{t('adminGroups.counters', groupCounters(list))}</p>
          {shown.length === 0 ? <EmptyState title={t('adminGroups.empty')} /> : (
            <ul className="qzn-admin-list">
              {shown.map((g) => <GroupRow key={g.id} g={g} onChanged={update} reload={() => void load()} onDeleted={() => setList((cur) => cur?.filter((x) => x.id !== g.id) ?? cur)} />)}
            </ul>
          )}
        </>
      )}
      <OfficialRequests onApproved={(id) => setList((cur) => cur?.map((g) => (g.id === id ? { ...g, isOfficial: true } : g)) ?? cur)} />
    </div>
  );
}
