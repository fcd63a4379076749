// The users section: every account from the database, and a management
// dialog per account for tier, staff role, trust, verification, review, ban,
// scoped sanctions, deletion and the owner transfer.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BadgeCheck } from 'lucide-react';
import { usePermissionsStore, type StaffRole } from '../../../accounts';
import { errorText } from '../../../shell/bridge';
import { askConfirmation } from '../../../shell/confirm';
import { Button, Dialog, Input } from '../../../shell/kit';
import { useAuthStore } from '../../../shell/stores/auth';
import { useNavigationStore } from '../../../shell/stores/navigation';
import { showToast } from '../../../shell/toasts';
import { adminUsersApi } from '../../api';
import { logKindLabel } from '../labels';
import type { SectionProps } from '../sectionMap';
import { useActionLog } from '../stores';
import {
  BAN_DURATIONS, SANCTION_HOURS, SANCTION_SCOPES, canManage, canStartOwnerTransfer, clientUpToDate, filterUsers, isProtectedOwner,
  LATEST_CLIENT_VERSION, localActivity, offeredRoles, relativeActivity, transferConfirmed, trustTone, userTotals,
  type AdminUser, type RowRole, type Sanction, type SanctionScope, type StatusFilter, type TierFilter, type UserFilters, type UserSort,
} from '../users';
import { useAdminUsersStore, type ActionResult } from '../usersStore';
import { formatDate, formatDateTime } from '../../../shell/i18n/time';

const ownerAccountName = () => ((import.meta.env ?? {}) as Record<string, string | undefined>).VITE_QZN_OWNER_USERNAME ?? '';

function useDates() {
  const { t, i18n } = useTranslation();
  const date = (ts: number) => (ts > 0 ? formatDate(ts, { day: '2-digit', month: 'short', year: 'numeric' }, i18n.language) : '—');
  const relative = (ts: number) => {
    const r = relativeActivity(ts, Date.now());
    if (r.key === 'date') return date(r.ts);
    if (r.key === 'now') return t('adminUsers.rel.now');
    return t(`adminUsers.rel.${r.key}`, { n: r.n });
  };
  return { date, relative };
}

/** The toast of an action's outcome; a refusal is told neutrally. */
function useOutcome(setMessage: (m: string) => void) {
  const { t } = useTranslation();
  return (result: ActionResult, success: string) => {
    if (result.ok) {
      setMessage(success);
      showToast({ variant: 'success', title: success });
    } else if ('error' in result) {
      setMessage(`${t('adminUsers.refused')} ${result.error}`);
      showToast({ title: t('adminUsers.refused'), description: result.error });
    }
    return result.ok;
  };
}

function TransferOwner({ user, onDone }: { user: AdminUser; onDone(): void }) {
  const { t } = useTranslation();
  const setRole = useAdminUsersStore((s) => s.actions.setRole);
  const [started, setStarted] = useState(false);
  const [typedPseudo, setTypedPseudo] = useState('');
  const [typedPhrase, setTypedPhrase] = useState('');
  const [checked, setChecked] = useState(false);
  const [busy, setBusy] = useState(false);
  const ready = transferConfirmed(user.pseudo, { typedPseudo, typedPhrase, checked });
  if (!started) {
    return <Button variant="danger" size="sm" data-testid="admin-user-owner-start" onClick={() => setStarted(true)}>{t('adminUsers.owner.start')}</Button>;
  }
  const run = async () => {
    setBusy(true);
    const result = await setRole(user.id, 'owner', `⚠ TRANSFERT OWNER : ${user.pseudo} (${user.email}) promu Owner`);
    setBusy(false);
    if (result.ok) {
      showToast({ variant: 'success', title: t('adminUsers.owner.done', { pseudo: user.pseudo }) });
      onDone();
    } else if ('error' in result) {
      showToast({ title: t('adminUsers.refused'), description: result.error });
    }
  };
  return (
    <div className="qzn-admin-card qzn-admin-danger-zone">
      <p>{t('adminUsers.owner.warning')}</p>
      <Input label={t('adminUsers.owner.typePseudo', { pseudo: user.pseudo })} value={typedPseudo} onChange={(e) => setTypedPseudo(e.target.value)} data-testid="admin-user-owner-pseudo" />
      <Input label={t('adminUsers.owner.typePhrase')} value={typedPhrase} onChange={(e) => setTypedPhrase(e.target.value)} data-testid="admin-user-owner-phrase" />
      <label className="qzn-admin-row">
        <input type="checkbox" checked={checked} onChange={(e) => setChecked(e.target.checked)} data-testid="admin-user-owner-check" />
        {t('adminUsers.owner.check')}
      </label>
      <Button variant="danger" size="sm" disabled={!ready} loading={busy} data-testid="admin-user-owner-confirm" onClick={() => void run()}>{t('adminUsers.owner.confirm')}</Button>
    </div>
  );
}

function Sanctions({ user, onMessage }: { user: AdminUser; onMessage(m: string): void }) {
  const { t } = useTranslation();
  const recordSanction = useAdminUsersStore((s) => s.actions.recordSanction);
  const [list, setList] = useState<Sanction[]>([]);
  const [scope, setScope] = useState<SanctionScope>('stream');
  const [hours, setHours] = useState<number | null>(24);
  const [penalty, setPenalty] = useState(0);
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const outcome = useOutcome(onMessage);
  const n = Number(user.id.replace(/^u-/, ''));
  const numeric = /^(u-)?\d+$/.test(user.id);
  const reload = async () => {
    if (!numeric) return;
    try {
      setList(await adminUsersApi.sanctions(n));
    } catch {
      setList([]);
    }
  };
  useEffect(() => {
    void reload();
    // The list follows the user the dialog shows.
  }, [user.id]);
  const apply = async () => {
    if (!reason.trim()) {
      showToast({ variant: 'warning', title: t('adminUsers.sanction.reasonRequired'), description: t('adminUsers.sanction.reasonRequiredBody') });
      return;
    }
    if (!numeric) return;
    setBusy(true);
    try {
      const pct = Math.min(100, Math.max(0, Math.round(penalty)));
      const a = await adminUsersApi.sanction(n, scope, reason.trim(), hours, pct === 0 ? null : pct);
      recordSanction(user.id, `Sanction ${scope} sur ${user.pseudo} · ${reason.trim()}`);
      outcome({ ok: true }, t('adminUsers.sanction.applied', { delta: a.trustDelta }));
      setReason('');
    } catch (e) {
      outcome({ ok: false, error: errorText(e) }, '');
    } finally {
      setBusy(false);
      void reload();
    }
  };
  const lift = async (s: Sanction) => {
    try {
      await adminUsersApi.liftSanction(s.id);
      recordSanction(user.id, `Sanction ${s.scope} de ${user.pseudo} levée`);
      outcome({ ok: true }, t('adminUsers.sanction.lifted'));
    } catch (e) {
      outcome({ ok: false, error: errorText(e) }, '');
    } finally {
      void reload();
    }
  };
  return (
    <section className="qzn-admin-card" data-testid="admin-user-sanctions">
      <h4>{t('adminUsers.sanction.title')}</h4>
      <div className="qzn-admin-row">
        <select value={scope} onChange={(e) => setScope(e.target.value as SanctionScope)} aria-label={t('adminUsers.sanction.scope')} data-testid="admin-user-sanction-scope">
          {SANCTION_SCOPES.map((s) => <option key={s} value={s}>{t(`adminUsers.sanction.scopes.${s}`)}</option>)}
        </select>
        <select value={hours === null ? 'perm' : String(hours)} onChange={(e) => setHours(e.target.value === 'perm' ? null : Number(e.target.value))} aria-label={t('adminUsers.sanction.duration')}>
          {SANCTION_HOURS.map((h) => <option key={h ?? 'perm'} value={h ?? 'perm'}>{h === null ? t('adminUsers.permanent') : t('adminUsers.sanction.hours', { n: h })}</option>)}
        </select>
        <label className="qzn-admin-row">
          {t('adminUsers.sanction.penalty')}
          <input type="number" min={0} max={100} value={penalty} onChange={(e) => setPenalty(Number(e.target.value) || 0)} style={{ width: 64 }} />
        </label>
      </div>
      <Input label={t('adminUsers.sanction.reason')} value={reason} onChange={(e) => setReason(e.target.value)} data-testid="admin-user-sanction-reason" />
      <Button size="sm" variant="danger" loading={busy} onClick={() => void apply()} data-testid="admin-user-sanction-apply">{t('adminUsers.sanction.apply')}</Button>
      {list.length === 0 ? <p className="qzn-muted">{t('adminUsers.sanction.none')}</p> : (
        <ul className="qzn-admin-list">
          {list.map((s) => (
            <li key={s.id} className="qzn-admin-row">
              <strong>{t(`adminUsers.sanction.scopes.${s.scope}`, s.scope)}</strong>
              <span>{s.reason}</span>
              <span className="qzn-muted">{s.expiresAt ? t('adminUsers.until', { date: s.expiresAt }) : t('adminUsers.permanentLower')}</span>
              {s.active ? <Button size="sm" variant="secondary" onClick={() => void lift(s)}>{t('adminUsers.sanction.lift')}</Button> : <span className="qzn-muted">{t('adminUsers.sanction.inactive')}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function ManageDialog({ user, onClose }: { user: AdminUser; onClose(): void }) {
  const { t } = useTranslation();
  const { date, relative } = useDates();
  const actorRole = usePermissionsStore((s) => s.staffRole);
  const a = useAdminUsersStore((s) => s.actions);
  const entries = useActionLog((s) => s.entries);
  const [message, setMessage] = useState('');
  const [askOfficial, setAskOfficial] = useState(false);
  const [banReason, setBanReason] = useState('');
  const [banDays, setBanDays] = useState<number | null>(null);
  const [showAll, setShowAll] = useState(false);
  const outcome = useOutcome(setMessage);
  const ownerName = ownerAccountName();
  const mine = entries.filter((e) => e.target === user.id);
  const activity = showAll ? localActivity(user, localStorage.getItem('qu3nzo.admin-moderation.v1'), entries) : [];

  const tier = async (next: 'normal' | 'contributor' | 'official', comped = false) => {
    setAskOfficial(false);
    outcome(await a.setTier(user.id, next, comped), t('adminUsers.done.tier', { tier: t(`adminUsers.tiers.${next}`) }));
  };
  const remove = async () => {
    if (!(await askConfirmation(t('adminUsers.confirmDelete', { pseudo: user.pseudo }), { kind: 'warning' }))) return;
    if (outcome(await a.remove(user.id), t('adminUsers.done.deleted', { pseudo: user.pseudo }))) onClose();
  };
  const version = user.appVersion;
  return (
    <Dialog open onClose={onClose} size="lg" title={`${user.pseudo} · ${user.id}`}>
      <div className="qzn-admin-dialog" data-testid={`admin-user-dialog-${user.id}`}>
        <p className="qzn-admin-message" data-testid="admin-user-message" role="status">{message}</p>
        <dl className="qzn-admin-details">
          <dt>{t('adminUsers.d.email')}</dt><dd>{user.email || '—'}</dd>
          <dt>{t('adminUsers.d.country')}</dt><dd>{user.country ?? '—'}</dd>
          <dt>{t('adminUsers.d.city')}</dt><dd>{user.city ?? t('adminUsers.d.neverLocated')}</dd>
          <dt>{t('adminUsers.d.joined')}</dt><dd>{date(user.joinedAt)}</dd>
          <dt>{t('adminUsers.d.lastSeen')}</dt><dd>{relative(user.lastSeenAt)}</dd>
          <dt>{t('adminUsers.d.reports')}</dt><dd>{user.flagsCount}</dd>
          <dt>{t('adminUsers.d.verified')}</dt><dd>{user.verified ? t('adminUsers.yes') : t('adminUsers.no')}</dd>
          <dt>{t('adminUsers.d.officialRequest')}</dt><dd>{user.hasPendingVerification ? t('adminUsers.d.requestPending') : t('adminUsers.d.noRequest')}</dd>
          <dt>{t('adminUsers.d.lastIp')}</dt><dd>{user.lastIpMasked ?? '—'}</dd>
          <dt>{t('adminUsers.d.ipCount')}</dt>
          <dd>{user.ipDistinctCount >= 4 ? t('adminUsers.d.ipRotation', { n: user.ipDistinctCount }) : user.ipDistinctCount}</dd>
          <dt>{t('adminUsers.d.client')}</dt>
          <dd>{version ? (clientUpToDate(version) ? `v${version} · ${t('adminUsers.d.upToDate')}` : `v${version} · ${t('adminUsers.d.updateRequired', { version: LATEST_CLIENT_VERSION })}`) : '—'}</dd>
          {user.status === 'banned' && (
            <>
              <dt>{t('adminUsers.d.ban')}</dt>
              <dd>{user.banReason ?? '—'} {user.banUntil ? t('adminUsers.d.banUntil', { date: user.banUntil }) : t('adminUsers.d.banPermanent')}</dd>
            </>
          )}
        </dl>

        <section className="qzn-admin-card">
          <h4>{t('adminUsers.tierTitle')}</h4>
          <div className="qzn-admin-row" data-testid="admin-user-tier">
            {(['normal', 'contributor', 'official'] as const).map((tr) => (
              <Button key={tr} size="sm" variant={user.tier === tr ? 'primary' : 'secondary'} data-testid={`admin-user-tier-${tr}`} onClick={() => (tr === 'official' ? setAskOfficial(true) : void tier(tr))}>
                {t(`adminUsers.tiers.${tr}`)}
              </Button>
            ))}
            {user.tier === 'official' && <span className="qzn-muted">{user.comped ? t('adminUsers.comped') : t('adminUsers.paid')}</span>}
          </div>
          {askOfficial && (
            <div className="qzn-admin-card">
              <p>{t('adminUsers.officialQuestion')}</p>
              <div className="qzn-admin-row">
                <Button size="sm" data-testid="admin-user-tier-paid" onClick={() => void tier('official', false)}>{t('adminUsers.officialPaid')}</Button>
                <Button size="sm" variant="secondary" data-testid="admin-user-tier-comped" onClick={() => void tier('official', true)}>{t('adminUsers.officialComped')}</Button>
              </div>
            </div>
          )}
        </section>

        {!isProtectedOwner(user.pseudo, ownerName) && (
          <section className="qzn-admin-card">
            <h4>{t('adminUsers.roleTitle')}</h4>
            <select
              data-testid="admin-user-role"
              aria-label={t('adminUsers.roleTitle')}
              value={offeredRoles(actorRole).includes(user.staffRole) ? user.staffRole : ''}
              onChange={async (e) => {
                const role = e.target.value as RowRole;
                outcome(await a.setRole(user.id, role), t('adminUsers.done.role', { role: t(`adminUsers.roles.${role}`) }));
              }}
            >
              {!offeredRoles(actorRole).includes(user.staffRole) && <option value="" disabled>{t(`adminUsers.roles.${user.staffRole}`)}</option>}
              {offeredRoles(actorRole).map((r) => <option key={r} value={r}>{t(`adminUsers.roles.${r}`)}</option>)}
            </select>
            {canStartOwnerTransfer(actorRole, user, ownerName) && <TransferOwner user={user} onDone={() => setMessage(t('adminUsers.owner.done', { pseudo: user.pseudo }))} />}
          </section>
        )}

        <section className="qzn-admin-card">
          <h4>{t('adminUsers.trustTitle')}</h4>
          <div className="qzn-admin-row" data-testid="admin-user-trust" data-trust={user.trustScore}>
            <Button size="sm" variant="secondary" disabled={user.trustScore <= 0} data-testid="admin-user-trust-down" onClick={async () => outcome(await a.setTrust(user.id, user.trustScore - 10), t('adminUsers.done.trust'))}>−10</Button>
            <strong className={`qzn-admin-trust-${trustTone(user.trustScore)}`}>{user.trustScore}</strong>
            <Button size="sm" variant="secondary" disabled={user.trustScore >= 100} data-testid="admin-user-trust-up" onClick={async () => outcome(await a.setTrust(user.id, user.trustScore + 10), t('adminUsers.done.trust'))}>+10</Button>
          </div>
          <div className="qzn-admin-row">
            <Button size="sm" variant="secondary" data-testid="admin-user-verify" onClick={async () => outcome(await a.setVerified(user.id, !user.verified), t(user.verified ? 'adminUsers.done.unverified' : 'adminUsers.done.verified'))}>
              {t(user.verified ? 'adminUsers.unverify' : 'adminUsers.verify')}
            </Button>
            {(user.status === 'pending_review' || user.flagsCount > 0) && (
              <Button size="sm" variant="secondary" data-testid="admin-user-review" onClick={async () => outcome(await a.markReviewed(user.id), t('adminUsers.done.reviewed'))}>{t('adminUsers.closeReview')}</Button>
            )}
            <Button size="sm" variant="ghost" onClick={() => useNavigationStore.getState().actions.setMainView('verifications')}>{t('adminUsers.seeVerification')}</Button>
          </div>
        </section>

        <section className="qzn-admin-card">
          <h4>{t('adminUsers.banTitle')}</h4>
          {user.status === 'banned' ? (
            <Button size="sm" variant="secondary" data-testid="admin-user-unban" onClick={async () => outcome(await a.unban(user.id), t('adminUsers.done.unbanned', { pseudo: user.pseudo }))}>{t('adminUsers.unban')}</Button>
          ) : (
            <>
              <Input label={t('adminUsers.banReason')} placeholder={t('adminUsers.noReason')} value={banReason} onChange={(e) => setBanReason(e.target.value)} data-testid="admin-user-ban-reason" />
              <div className="qzn-admin-row">
                <select value={banDays === null ? 'perm' : String(banDays)} onChange={(e) => setBanDays(e.target.value === 'perm' ? null : Number(e.target.value))} aria-label={t('adminUsers.banDuration')} data-testid="admin-user-ban-duration">
                  {BAN_DURATIONS.map((d) => <option key={d ?? 'perm'} value={d ?? 'perm'}>{d === null ? t('adminUsers.permanent') : t('adminUsers.days', { n: d })}</option>)}
                </select>
                <Button size="sm" variant="danger" data-testid="admin-user-ban" onClick={async () => {
                  if (outcome(await a.ban(user.id, banReason, banDays), t('adminUsers.done.banned', { pseudo: user.pseudo }))) setBanReason('');
                }}>{t('adminUsers.ban')}</Button>
              </div>
            </>
          )}
        </section>

        <Sanctions user={user} onMessage={setMessage} />

        <section className="qzn-admin-card">
          <h4>{t('adminUsers.localLog')}</h4>
          {mine.length === 0 ? <p className="qzn-muted">{t('adminUsers.noLocal')}</p> : (
            <ul className="qzn-admin-list">
              {mine.slice(0, 10).map((e) => <li key={e.id}><strong data-kind={e.kind}>{logKindLabel(e.kind)}</strong> · {formatDateTime(e.ts, { dateStyle: 'short', timeStyle: 'medium' })} · {e.summary}</li>)}
            </ul>
          )}
          <Button size="sm" variant="ghost" data-testid="admin-user-activity-open" onClick={() => setShowAll((v) => !v)}>{t('adminUsers.seeAll')}</Button>
          {showAll && (
            <ul className="qzn-admin-list" data-testid="admin-user-activity">
              {activity.length === 0 ? <li className="qzn-muted">{t('adminUsers.noActivity')}</li> : activity.map((line, i) => (
                <li key={i}><strong>{t(`adminUsers.activity.${line.source}`)}</strong> · {line.ts ? `${formatDateTime(line.ts, { dateStyle: 'short', timeStyle: 'medium' })} · ` : ''}{line.text}</li>
              ))}
            </ul>
          )}
        </section>

        <section className="qzn-admin-card">
          <Button size="sm" variant="danger" data-testid="admin-user-delete" onClick={() => void remove()}>{t('adminUsers.delete')}</Button>
        </section>
      </div>
    </Dialog>
  );
}

export function UsersSection(_props: SectionProps) {
  const { t, i18n } = useTranslation();
  const { date, relative } = useDates();
  const token = useAuthStore((s) => s.token);
  const me = useAuthStore((s) => s.user?.id ?? null);
  const actorRole = usePermissionsStore((s) => s.staffRole) as StaffRole | null;
  const users = useAdminUsersStore((s) => s.users);
  const loading = useAdminUsersStore((s) => s.loading);
  const error = useAdminUsersStore((s) => s.loadError);
  const load = useAdminUsersStore((s) => s.actions.load);
  const [filters, setFilters] = useState<UserFilters>({ query: '', tier: 'all', status: 'all', sort: 'activity' });
  const [managing, setManaging] = useState<string | null>(null);
  useEffect(() => {
    if (token) void load();
  }, [token, load]);
  const shown = useMemo(() => filterUsers(users, filters, i18n.language), [users, filters, i18n.language]);
  const totals = useMemo(() => userTotals(users), [users]);
  const managed = users.find((u) => u.id === managing) ?? null;
  const set = <K extends keyof UserFilters>(k: K, v: UserFilters[K]) => setFilters((f) => ({ ...f, [k]: v }));

  return (
    <div className="qzn-admin-users">
      <div className="qzn-admin-row qzn-admin-pills">
        <span>{t('adminUsers.total', { n: totals.total })}</span>
        {(['normal', 'contributor', 'official', 'owner'] as const).map((tr) => <span key={tr}>{t(`adminUsers.tiers.${tr}`)} · {totals.byTier[tr]}</span>)}
        <span>{t('adminUsers.status.banned')} · {totals.banned}</span>
        <span>{t('adminUsers.status.pending_review')} · {totals.inReview}</span>
        <span>{t('adminUsers.officialRequests', { n: totals.officialRequests })}</span>
      </div>
      <div className="qzn-admin-row">
        <Input placeholder={t('adminUsers.search')} value={filters.query} onChange={(e) => set('query', e.target.value)} data-testid="admin-users-search" fullWidth={false} />
        <select value={filters.tier} onChange={(e) => set('tier', e.target.value as TierFilter)} aria-label={t('adminUsers.tierFilter')} data-testid="admin-users-tier">
          {(['all', 'normal', 'contributor', 'official'] as const).map((v) => <option key={v} value={v}>{v === 'all' ? t('adminUsers.allTiers') : t(`adminUsers.tiers.${v}`)}</option>)}
        </select>
        <select value={filters.status} onChange={(e) => set('status', e.target.value as StatusFilter)} aria-label={t('adminUsers.statusFilter')} data-testid="admin-users-status">
          {(['all', 'active', 'pending_review', 'banned'] as const).map((v) => <option key={v} value={v}>{v === 'all' ? t('adminUsers.allStatuses') : t(`adminUsers.status.${v}`)}</option>)}
        </select>
        <select value={filters.sort} onChange={(e) => set('sort', e.target.value as UserSort)} aria-label={t('adminUsers.sortLabel')} data-testid="admin-users-sort">
          {(['activity', 'joined', 'flags', 'pseudo'] as const).map((v) => <option key={v} value={v}>{t(`adminUsers.sort.${v}`)}</option>)}
        </select>
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminUsers.refresh')}</Button>
      </div>
      {error && (
        <div className="qzn-admin-card qzn-admin-error" role="alert"><strong>{t('adminUsers.loadError')}</strong> {error}</div>
      )}
      {users.length === 0 && loading ? (
        <p className="qzn-muted">{t('adminUsers.loading')}</p>
      ) : users.length === 0 && !error ? (
        <p className="qzn-muted">{t('adminUsers.emptyTable')}</p>
      ) : shown.length === 0 && users.length > 0 ? (
        <p className="qzn-muted">{t('adminUsers.noMatch')}</p>
      ) : shown.length > 0 && (
        <table className="qzn-admin-table">
          <thead>
            <tr>
              <th>{t('adminUsers.col.pseudo')}</th><th>{t('adminUsers.col.tier')}</th><th>{t('adminUsers.col.status')}</th><th>{t('adminUsers.col.role')}</th>
              <th>{t('adminUsers.col.trust')}</th><th>{t('adminUsers.col.activity')}</th><th>{t('adminUsers.col.joined')}</th><th>{t('adminUsers.col.flags')}</th><th />
            </tr>
          </thead>
          <tbody>
            {shown.map((u) => (
              <tr key={u.id} data-testid={`admin-user-${u.id}`}>
                <td>
                  <div><strong>{u.pseudo}</strong> {u.verified && <BadgeCheck size={12} aria-label={t('adminUsers.d.verified')} />}</div>
                  <div className="qzn-muted">{u.email}</div>
                </td>
                <td>{t(`adminUsers.tiers.${u.tier}`)}{u.comped ? ' 🎁' : ''}</td>
                <td>{t(`adminUsers.status.${u.status}`)}</td>
                <td>{t(`adminUsers.roles.${u.staffRole}`)}</td>
                <td className={`qzn-admin-trust-${trustTone(u.trustScore)}`}>{u.trustScore}</td>
                <td>{relative(u.lastSeenAt)}</td>
                <td>{date(u.joinedAt)}</td>
                <td>{u.flagsCount}</td>
                <td>
                  {canManage(actorRole, me, u) ? (
                    <Button size="sm" variant="secondary" data-testid={`admin-user-${u.id}-manage`} onClick={() => setManaging(u.id)}>{t('adminUsers.manage')}</Button>
                  ) : (
                    <span title={t('adminUsers.noAuthority')} aria-label={t('adminUsers.noAuthority')}>—</span>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {managed && <ManageDialog user={managed} onClose={() => setManaging(null)} />}
    </div>
  );
}
