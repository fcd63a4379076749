// The account verification screen: the user's own request (its state, the
// form, the withdrawal) and, for staff, the review of every request.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { verificationApi, type VerificationRequest } from '../../accounts/api';
import { usePermissionsStore } from '../../accounts';
import { errorText, framework } from '../../shell/bridge';
import { Button, CharacterCounter, Dialog, EmptyState, Input, Spinner, Tabs, TextArea } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { trackActivity, useProfilesStore } from '../../social';
import { CATEGORIES, REASON_MAX, canSubmit, categoryEmoji, categoryOf, reasonLength, relativeTime, adminOrder, type Category } from '../verifications';
import './verifications.css';

const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

function useRelative() {
  const { t, i18n } = useTranslation();
  return (createdAt: string) => {
    const r = relativeTime(createdAt, Date.now(), i18n.language);
    return r.key === 'date' ? r.text : t(`verifications.rel.${r.key}`, { n: r.n });
  };
}

function CategoryLabel({ value }: { value: string }) {
  const { t } = useTranslation();
  return <span className="qzn-verif-cat">{categoryEmoji(value)} {t(`verifications.cat.${categoryOf(value)}`)}</span>;
}

const openLink = (url: string) => void framework.openUrl(url).catch(() => undefined);

function LinkOut({ url }: { url: string }) {
  return /^https?:\/\//.test(url) ? (
    <a href={url} target="_blank" rel="noopener noreferrer nofollow" onClick={(e) => { e.preventDefault(); openLink(url); }}>{url}</a>
  ) : <span>{url}</span>;
}

function RequestForm({ rejected, onSent }: { rejected: VerificationRequest | null; onSent(): void }) {
  const { t } = useTranslation();
  const [category, setCategory] = useState<Category>('creator');
  const [link, setLink] = useState('');
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const send = async () => {
    setBusy(true);
    try {
      await verificationApi.submit(reason.trim(), link.trim(), category);
      trackActivity('verification_submit');
      showToast({ variant: 'success', title: t('verifications.sentTitle'), description: t('verifications.sentDesc') });
      setCategory('creator');
      setLink('');
      setReason('');
      onSent();
    } catch (e) {
      danger(t('verifications.sendFailed'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-settings-card" data-testid="verif-form" onSubmit={(e) => { e.preventDefault(); if (canSubmit(reason, link)) void send(); }}>
      <h3>{t('verifications.formTitle')}</h3>
      <p className="qzn-profile-muted">{t('verifications.formHint')}</p>
      {rejected && (
        <div className="qzn-verif-rejected" role="status" data-testid="verif-rejected">
          <strong>{t('verifications.previousRejected')}</strong> {t('verifications.rejectedReason', { reason: rejected.rejection_reason ?? '' })}
        </div>
      )}
      <label className="qzn-field">
        <span className="qzn-field-label">{t('verifications.category')}</span>
        <select className="qzn-input" value={category} onChange={(e) => setCategory(e.target.value as Category)} data-testid="verif-category">
          {CATEGORIES.map((c) => <option key={c.id} value={c.id}>{`${c.emoji} ${t(`verifications.cat.${c.id}`)}`}</option>)}
        </select>
      </label>
      <Input id="verif-link" label={t('verifications.link')} value={link} maxLength={512} onChange={(e) => setLink(e.target.value)} placeholder="https://" />
      <TextArea id="verif-reason" label={t('verifications.reason', { n: reasonLength(reason) })} value={reason} maxLength={REASON_MAX + 20} onChange={(e) => setReason(e.target.value)} />
      <div className="qzn-settings-row">
        <CharacterCounter value={reason.trim()} max={REASON_MAX} />
        <Button type="submit" size="sm" loading={busy} disabled={busy || !canSubmit(reason, link)} data-testid="verif-submit">{t('verifications.submit')}</Button>
      </div>
    </form>
  );
}

function MyRequest() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const tier = usePermissionsStore((s) => s.tier);
  const relative = useRelative();
  const [latest, setLatest] = useState<VerificationRequest | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const generation = useRef(0);
  const verified = tier === 'official' || tier === 'owner';
  const load = async () => {
    const mine = ++generation.current;
    try {
      const row = await verificationApi.myLatest();
      if (mine !== generation.current) return;
      setError(null);
      setLatest(row && typeof row === 'object' ? row : null);
    } catch (e) {
      if (mine === generation.current) setError(errorText(e));
    }
  };
  useEffect(() => {
    if (token && !verified) void load();
    return () => {
      generation.current++;
    };
  }, [token, verified]);
  if (!token) return <EmptyState title={t('verifications.signInTitle')} description={t('verifications.signInDesc')} />;
  if (verified) return <EmptyState title={t('verifications.alreadyVerified')} description={t('verifications.alreadyVerifiedDesc')} />;
  if (error) return <div role="alert" className="qzn-verif-error"><strong>{t('verifications.error')}</strong> {error}</div>;
  if (latest === undefined) return <Spinner label={t('verifications.loading')} />;
  const withdraw = async (id: number) => {
    setBusy(true);
    try {
      await verificationApi.cancelMine(id);
      showToast({ variant: 'success', title: t('verifications.withdrawn') });
      await load();
    } catch (e) {
      danger(t('verifications.withdrawFailed'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  if (latest?.status === 'pending') {
    return (
      <section className="qzn-settings-card" data-testid="verif-pending">
        <h3>{t('verifications.pendingTitle')}</h3>
        <p>{t('verifications.submittedCategory', { rel: relative(latest.created_at) })} <CategoryLabel value={latest.category} /></p>
        <blockquote className="qzn-verif-reason">{latest.reason}</blockquote>
        <LinkOut url={latest.social_link} />
        <div className="qzn-settings-row">
          <Button size="sm" variant="ghost" loading={busy} onClick={() => withdraw(latest.id)} data-testid="verif-withdraw">{t('verifications.withdraw')}</Button>
        </div>
      </section>
    );
  }
  return <RequestForm rejected={latest?.status === 'rejected' ? latest : null} onSent={() => void load()} />;
}

function RejectDialog({ request, onClose, onDone }: { request: VerificationRequest | null; onClose(): void; onDone(): void }) {
  const { t } = useTranslation();
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const pseudo = request?.pseudo ?? '';
  const close = () => {
    if (busy) return;
    setReason('');
    onClose();
  };
  const reject = async () => {
    if (!request) return;
    setBusy(true);
    try {
      await verificationApi.reject(request.id, reason);
      showToast({ variant: 'success', title: t('verifications.rejectedTitle', { pseudo }) });
      setReason('');
      onDone();
    } catch (e) {
      danger(t('verifications.rejectFailed'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={!!request} onClose={close} closeOnBackdrop={!busy} title={t('verifications.rejectTitle', { pseudo })} description={t('verifications.rejectPrompt')}>
      <form onSubmit={(e) => { e.preventDefault(); void reject(); }} data-testid="verif-reject-dialog">
        <Input id="verif-reject-reason" label={t('verifications.reasonLabel')} value={reason} maxLength={280} onChange={(e) => setReason(e.target.value)} />
        <div className="qzn-settings-row">
          <Button type="submit" size="sm" variant="danger" loading={busy}>{t('verifications.rejectConfirm')}</Button>
          <Button size="sm" variant="ghost" onClick={close} disabled={busy}>{t('verifications.cancel')}</Button>
        </div>
      </form>
    </Dialog>
  );
}

function AdminTab({ onChanged }: { onChanged(): void }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => s.user?.id);
  const relative = useRelative();
  const [rows, setRows] = useState<VerificationRequest[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<number | null>(null);
  const [rejecting, setRejecting] = useState<VerificationRequest | null>(null);
  const generation = useRef(0);
  const load = async () => {
    const mine = ++generation.current;
    try {
      const list = await verificationApi.listAdmin(false, 200);
      if (mine !== generation.current) return;
      setError(null);
      setRows(adminOrder(Array.isArray(list) ? list : []));
    } catch (e) {
      if (mine === generation.current) setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
    return () => {
      generation.current++;
    };
  }, []);
  const decided = () => {
    onChanged();
    void load();
  };
  const approve = async (r: VerificationRequest) => {
    setBusy(r.id);
    try {
      const answer = await verificationApi.approve(r.id);
      if (String(answer?.user_id ?? r.user_id) === String(me)) usePermissionsStore.getState().actions.promoteTo('official');
      showToast({ variant: 'success', title: t('verifications.approvedTitle', { pseudo: r.pseudo ?? '' }), description: t('verifications.approvedDesc') });
      decided();
    } catch (e) {
      danger(t('verifications.approveFailed'), errorText(e));
    } finally {
      setBusy(null);
    }
  };
  if (error) return <div role="alert" className="qzn-verif-error"><strong>{t('verifications.error')}</strong> {error}</div>;
  if (rows === null) return <Spinner label={t('verifications.loading')} />;
  if (rows.length === 0) return <EmptyState title={t('verifications.empty')} />;
  return (
    <>
      <ul className="qzn-plain-list qzn-verif-list" data-testid="verif-admin-list">
        {rows.map((r) => (
          <li key={r.id} className="qzn-settings-card" data-request-id={r.id} data-status={r.status}>
            <div className="qzn-settings-row">
              <CategoryLabel value={r.category} />
              <strong><bdi>@{r.pseudo}</bdi></strong>
              <small className="qzn-profile-muted">{relative(r.created_at)}</small>
              <span className={`qzn-verif-status qzn-verif-${r.status}`}>{t(`verifications.status.${r.status === 'approved' || r.status === 'rejected' ? r.status : 'pending'}`)}</span>
            </div>
            <blockquote className="qzn-verif-reason">{r.reason}</blockquote>
            <LinkOut url={r.social_link} />
            {r.rejection_reason && <small>{t('verifications.rejectedReason', { reason: r.rejection_reason })}</small>}
            <div className="qzn-settings-row">
              {r.status === 'pending' && (
                <>
                  <Button size="sm" loading={busy === r.id} disabled={busy !== null} onClick={() => approve(r)} data-testid="verif-approve">{t('verifications.approve')}</Button>
                  <Button size="sm" variant="danger" disabled={busy !== null} onClick={() => setRejecting(r)} data-testid="verif-reject">{t('verifications.reject')}</Button>
                </>
              )}
              {r.user_id !== undefined && <Button size="sm" variant="ghost" onClick={() => useProfilesStore.getState().actions.openModal(String(r.user_id))}>{t('verifications.profile')}</Button>}
            </div>
          </li>
        ))}
      </ul>
      <RejectDialog request={rejecting} onClose={() => setRejecting(null)} onDone={() => { setRejecting(null); decided(); }} />
    </>
  );
}

export function Verifications() {
  const { t } = useTranslation();
  const staff = usePermissionsStore((s) => s.staffRole !== null);
  const token = useAuthStore((s) => s.token);
  const [tab, setTab] = useState<'mine' | 'admin'>('mine');
  const [pending, setPending] = useState<number | undefined>(undefined);
  const countPending = () => {
    verificationApi.pendingCount().then((n) => setPending(Number(n) || 0), () => setPending(undefined));
  };
  useEffect(() => {
    if (staff && token) countPending();
  }, [staff, token]);
  const shown = staff ? tab : 'mine';
  return (
    <section className="qzn-verifications" data-testid="verifications">
      <header>
        <h2>{t('verifications.title')}</h2>
        <small className="qzn-profile-muted">{t('verifications.subtitle')}</small>
      </header>
      {staff && (
        <Tabs ariaLabel={t('verifications.title')} value={shown} onChange={(v) => setTab(v as 'mine' | 'admin')}
          items={[{ value: 'mine', label: t('verifications.tabMine') }, { value: 'admin', label: t('verifications.tabAdmin'), count: pending }]} />
      )}
      {shown === 'admin' ? <AdminTab onChanged={countPending} /> : <MyRequest />}
    </section>
  );
}
