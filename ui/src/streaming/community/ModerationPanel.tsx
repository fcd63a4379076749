// The moderation panel of a channel: its moderators and invitations, the
// chat reports, the followers to invite from, the subscribers to come, and
// the history (active bans and the action log). The streamer sees all of it;
// an active moderator sees the reports and the team, since bans, the log and
// invitations belong to the streamer alone.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Ban, Check, RefreshCw, ShieldCheck, UserMinus, UserPlus, X } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, Input, Tabs } from '../../shell/kit';
import { resolveAvatarUrl } from '../../shell/kit/display';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useMyGraphStore } from '../../social';
import { streamModeration, type StreamBanRow, type StreamChatReportRow, type StreamModeratorRow, type StreamModLogRow } from './api';
import './community.css';
import { formatDateTime } from '../../shell/i18n/time';

export type ModerationTab = 'mods' | 'reports' | 'followers' | 'subs' | 'history';

/** The log's short label of an action; an action without one shows as is. */
export const LOG_LABELS: Record<string, [key: string, french: string]> = {
  delete: ['delete', 'Suppr.'],
  kick: ['kick', 'Kick'],
  ban: ['ban', 'Ban'],
  unban: ['unban', 'Unban'],
  'chat-mode': ['chatMode', 'Chat'],
  'mod-invite': ['modInvite', 'Mod +'],
  'mod-accept': ['modAccept', 'Mod ✓'],
  'mod-refuse': ['modRefuse', 'Mod ✕'],
  'mod-remove': ['modRemove', 'Mod −'],
};
export function logLabel(action: string, t: (key: string, french: string) => string): string {
  const label = LOG_LABELS[action];
  return label ? t(`streaming.community.mod.actions.${label[0]}`, label[1]) : action;
}

/** A typed user id, or null when it is not a positive whole number. */
export function parseUserId(text: string): number | null {
  const s = text.trim();
  if (!/^\d+$/.test(s)) return null;
  const n = Number(s);
  return Number.isSafeInteger(n) && n > 0 && n <= 2147483647 ? n : null;
}

const when = (ms: number, lang: string) => (Number.isFinite(ms) && ms > 0 ? formatDateTime(ms, { dateStyle: 'short', timeStyle: 'short' }, lang) : '');

function useLoad<T>(load: () => Promise<T[]>, enabled: boolean) {
  const [rows, setRows] = useState<T[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const refresh = useCallback(async () => {
    try {
      setRows(await load());
      setError(null);
    } catch (e) {
      setError(errorText(e));
      setRows((r) => r ?? []);
    }
  }, [load]);
  useEffect(() => {
    if (enabled) void refresh();
  }, [enabled, refresh]);
  return { rows, error, refresh };
}

export function ModerationPanel({ streamerUserId, initialTab = 'mods' }: { streamerUserId: number | string; initialTab?: ModerationTab }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const streamer = Number(streamerUserId);
  const own = me !== null && String(me) === String(streamerUserId);
  const tabs: { value: ModerationTab; label: string }[] = [
    { value: 'mods', label: t('streaming.community.mod.tabs.mods', 'Modérateurs') },
    { value: 'reports', label: t('streaming.community.mod.tabs.reports', 'Signalements') },
    ...(own
      ? ([
          { value: 'followers', label: t('streaming.community.mod.tabs.followers', 'Followers') },
          { value: 'subs', label: t('streaming.community.mod.tabs.subs', 'Abonnés') },
          { value: 'history', label: t('streaming.community.mod.tabs.history', 'Historique') },
        ] as const)
      : []),
  ];
  const [tab, setTab] = useState<ModerationTab>(initialTab);
  const shown = tabs.some((x) => x.value === tab) ? tab : 'reports';

  const mods = useLoad<StreamModeratorRow>(useCallback(() => streamModeration.list(streamer), [streamer]), shown === 'mods' || shown === 'followers');
  return (
    <section className="qzn-modpanel" data-testid="moderation-panel" data-streamer={String(streamerUserId)}>
      <Tabs items={tabs} value={shown} onChange={(v) => setTab(v as ModerationTab)} size="sm" ariaLabel={t('streaming.community.mod.title', 'Modération')} />
      <div className="qzn-modpanel-body" data-tab={shown}>
        {shown === 'mods' && <ModeratorsTab own={own} rows={mods.rows} error={mods.error} refresh={mods.refresh} />}
        {shown === 'reports' && <ReportsTab streamer={streamer} />}
        {shown === 'followers' && <FollowersTab moderators={mods.rows ?? []} refresh={mods.refresh} />}
        {shown === 'subs' && <p className="qzn-modpanel-note" data-testid="mod-subs">{t('streaming.community.mod.subsSoon', "Les abonnés arriveront avec le système d'abonnement payant.")}</p>}
        {shown === 'history' && <HistoryTab />}
      </div>
    </section>
  );
}

async function invite(userId: number, t: (k: string, d: string) => string, done: () => unknown) {
  try {
    await streamModeration.invite(userId);
    showToast({ variant: 'success', title: t('streaming.community.mod.invited', 'Invitation envoyée') });
    await done();
  } catch (e) {
    showToast({ variant: 'danger', title: t('streaming.community.mod.inviteFailed', 'Invitation impossible'), description: errorText(e), userError: true });
  }
}

function ModeratorsTab({ own, rows, error, refresh }: { own: boolean; rows: StreamModeratorRow[] | null; error: string | null; refresh: () => Promise<void> }) {
  const { t } = useTranslation();
  const [idText, setIdText] = useState('');
  const [pick, setPick] = useState('');
  const followers = useMyGraphStore((s) => s.followersUsers);
  useEffect(() => {
    if (own && !useMyGraphStore.getState().hydrated) void useMyGraphStore.getState().actions.hydrate();
  }, [own]);
  const taken = new Set((rows ?? []).map((r) => String(r.user_id)));
  const candidates = followers.filter((f) => !taken.has(f.userId));

  const byId = async () => {
    const id = parseUserId(idText);
    if (id === null) {
      showToast({ variant: 'danger', title: t('streaming.community.mod.badId', 'ID invalide'), description: t('streaming.community.mod.badIdBody', 'Entre un identifiant utilisateur valide.'), userError: true });
      return;
    }
    await invite(id, t, async () => {
      setIdText('');
      await refresh();
    });
  };
  const revoke = async (row: StreamModeratorRow) => {
    try {
      await streamModeration.revoke(Number(row.user_id));
      showToast({ variant: 'success', title: t('streaming.community.mod.revoked', 'Modérateur retiré'), description: row.pseudo });
      await refresh();
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.mod.revokeFailed', 'Retrait impossible'), description: errorText(e), userError: true });
    }
  };

  return (
    <div className="qzn-modpanel-tab" data-testid="mod-moderators">
      {own && (
        <div className="qzn-modpanel-invite">
          <Input label={t('streaming.community.mod.inviteById', 'Inviter par ID utilisateur')} inputMode="numeric" value={idText} onChange={(e) => setIdText(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void byId()} data-testid="mod-invite-id" />
          <Button size="sm" leftIcon={<UserPlus size={14} />} onClick={() => void byId()} data-testid="mod-invite-send">{t('streaming.community.mod.invite', 'Inviter')}</Button>
          {candidates.length > 0 && (
            <>
              <select aria-label={t('streaming.community.mod.fromFollowers', 'Parmi tes followers')} value={pick} onChange={(e) => setPick(e.target.value)} data-testid="mod-invite-follower">
                <option value="">{t('streaming.community.mod.fromFollowers', 'Parmi tes followers')}</option>
                {candidates.map((f) => (
                  <option key={f.userId} value={f.userId}>{f.pseudo}</option>
                ))}
              </select>
              <Button size="sm" variant="secondary" disabled={!pick} onClick={() => void invite(Number(pick), t, async () => { setPick(''); await refresh(); })} data-testid="mod-invite-follower-send">
                {t('streaming.community.mod.invite', 'Inviter')}
              </Button>
            </>
          )}
        </div>
      )}
      {error && <p className="qzn-modpanel-error" role="alert">{error}</p>}
      {rows && rows.length === 0 && !error && <EmptyState title={t('streaming.community.mod.noMods', 'Aucun modérateur pour le moment.')} />}
      <ul className="qzn-modpanel-list">
        {(rows ?? []).map((r) => (
          <li key={r.user_id} data-testid="mod-row" data-user={r.user_id} data-status={r.status}>
            <Avatar src={resolveAvatarUrl(r.avatar_url)} name={r.pseudo} size="sm" />
            <span className="qzn-modpanel-grow">
              <strong>{r.pseudo}</strong>
              <small>{r.status === 'active' ? t('streaming.community.mod.active', 'Modérateur actif') : t('streaming.community.mod.pending', 'Invitation en attente')}</small>
            </span>
            {own && (
              <Button size="sm" variant="ghost" leftIcon={<UserMinus size={14} />} onClick={() => void revoke(r)} data-testid="mod-revoke">
                {t('streaming.community.mod.revoke', 'Révoquer')}
              </Button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function FollowersTab({ moderators, refresh }: { moderators: StreamModeratorRow[]; refresh: () => Promise<void> }) {
  const { t } = useTranslation();
  const { followersUsers, hydrated, lastError } = useMyGraphStore();
  useEffect(() => void useMyGraphStore.getState().actions.hydrate(), []);
  const status = new Map(moderators.map((m) => [String(m.user_id), m.status]));
  if (hydrated && followersUsers.length === 0) return <EmptyState title={t('streaming.community.mod.noFollowers', 'Personne ne te suit encore.')} />;
  return (
    <div className="qzn-modpanel-tab" data-testid="mod-followers">
      {lastError && <p className="qzn-modpanel-error" role="alert">{lastError}</p>}
      <ul className="qzn-modpanel-list">
        {followersUsers.map((f) => (
          <li key={f.userId} data-testid="follower-row" data-user={f.userId}>
            <Avatar src={resolveAvatarUrl(f.avatarUrl)} name={f.pseudo} size="sm" />
            <span className="qzn-modpanel-grow"><strong>{f.pseudo}</strong></span>
            {status.has(f.userId) ? (
              <small>{status.get(f.userId) === 'active' ? t('streaming.community.mod.active', 'Modérateur actif') : t('streaming.community.mod.pending', 'Invitation en attente')}</small>
            ) : (
              <Button size="sm" variant="secondary" leftIcon={<ShieldCheck size={14} />} onClick={() => void invite(Number(f.userId), t, refresh)} data-testid="follower-invite">
                {t('streaming.community.mod.makeMod', 'Inviter comme modérateur')}
              </Button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function ReportsTab({ streamer }: { streamer: number }) {
  const { t, i18n } = useTranslation();
  // The list covers every channel the caller moderates; this panel is one's.
  const load = useCallback(async () => (await streamModeration.reports(100)).filter((r) => Number(r.streamer_id) === streamer), [streamer]);
  const { rows, error, refresh } = useLoad<StreamChatReportRow>(load, true);
  const [busy, setBusy] = useState<number | null>(null);
  const resolve = async (r: StreamChatReportRow, status: 'dismissed' | 'actioned') => {
    setBusy(r.id);
    try {
      await streamModeration.resolveReport(r.id, status);
      await refresh();
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.mod.resolveFailed', 'Mise à jour impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(null);
    }
  };
  const statusLabel = (s: StreamChatReportRow['status']) =>
    s === 'dismissed' ? t('streaming.community.mod.dismissed', 'Ignoré') : s === 'actioned' ? t('streaming.community.mod.actioned', 'Traité') : t('streaming.community.mod.pendingReport', 'En attente');
  return (
    <div className="qzn-modpanel-tab" data-testid="mod-reports">
      <div className="qzn-modpanel-head">
        <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} onClick={() => void refresh()}>{t('streaming.community.mod.refresh', 'Rafraîchir')}</Button>
      </div>
      {error && <p className="qzn-modpanel-error" role="alert">{error}</p>}
      {rows && rows.length === 0 && !error && <EmptyState title={t('streaming.community.mod.noReports', 'Aucun signalement.')} />}
      <ul className="qzn-modpanel-list">
        {(rows ?? []).map((r) => (
          <li key={r.id} className="qzn-modpanel-report" data-testid="report-row" data-report={r.id} data-status={r.status}>
            <span className="qzn-modpanel-grow">
              <strong>{r.target_pseudo || '—'}</strong>
              <q>{r.message_excerpt}</q>
              <small>
                {t('streaming.community.mod.reportedBy', 'Signalé par {{name}}', { name: r.reporter_pseudo })}
                {r.reason ? ` · ${r.reason}` : ''} · {when(r.created_at, i18n.language)}
              </small>
            </span>
            <span className={`qzn-modpanel-status ${r.status}`}>{statusLabel(r.status)}</span>
            {r.status === 'pending' && (
              <>
                <Button size="sm" variant="ghost" leftIcon={<X size={14} />} disabled={busy === r.id} onClick={() => void resolve(r, 'dismissed')} data-testid="report-dismiss">
                  {t('streaming.community.mod.dismiss', 'Ignorer')}
                </Button>
                <Button size="sm" variant="secondary" leftIcon={<Check size={14} />} disabled={busy === r.id} onClick={() => void resolve(r, 'actioned')} data-testid="report-action">
                  {t('streaming.community.mod.action', 'Traité')}
                </Button>
              </>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function HistoryTab() {
  const { t, i18n } = useTranslation();
  const bans = useLoad<StreamBanRow>(useCallback(() => streamModeration.bans(), []), true);
  const log = useLoad<StreamModLogRow>(useCallback(() => streamModeration.log(100), []), true);
  const lift = async (b: StreamBanRow) => {
    try {
      await streamModeration.liftBan(Number(b.user_id));
      showToast({ variant: 'success', title: t('streaming.community.mod.lifted', 'Ban levé'), description: b.pseudo });
      await Promise.all([bans.refresh(), log.refresh()]);
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.mod.liftFailed', 'Levée impossible'), description: errorText(e), userError: true });
    }
  };
  return (
    <div className="qzn-modpanel-tab" data-testid="mod-history">
      <h4>{t('streaming.community.mod.bans', 'Bans actifs')}</h4>
      {bans.error && <p className="qzn-modpanel-error" role="alert">{bans.error}</p>}
      {bans.rows && bans.rows.length === 0 && !bans.error && <p className="qzn-modpanel-note">{t('streaming.community.mod.noBans', 'Aucun ban actif.')}</p>}
      <ul className="qzn-modpanel-list">
        {(bans.rows ?? []).map((b) => (
          <li key={b.user_id} data-testid="ban-row" data-user={b.user_id}>
            <Avatar src={resolveAvatarUrl(b.avatar_url)} name={b.pseudo} size="sm" />
            <span className="qzn-modpanel-grow">
              <strong>{b.pseudo}</strong>
              <small>{[b.reason, when(b.created_at, i18n.language)].filter(Boolean).join(' · ')}</small>
            </span>
            <Button size="sm" variant="secondary" leftIcon={<Ban size={14} />} onClick={() => void lift(b)} data-testid="ban-lift">
              {t('streaming.community.mod.lift', 'Lever')}
            </Button>
          </li>
        ))}
      </ul>
      <h4>{t('streaming.community.mod.log', 'Journal des actions')}</h4>
      {log.error && <p className="qzn-modpanel-error" role="alert">{log.error}</p>}
      {log.rows && log.rows.length === 0 && !log.error && <p className="qzn-modpanel-note">{t('streaming.community.mod.noLog', 'Aucune action pour le moment.')}</p>}
      <ul className="qzn-modpanel-list qzn-modpanel-log">
        {(log.rows ?? []).map((l) => (
          <li key={l.id} data-testid="log-row" data-action={l.action}>
            <span className="qzn-modpanel-action">{logLabel(l.action, t)}</span>
            <span className="qzn-modpanel-grow">
              <strong>{l.actor_pseudo}</strong>
              {l.target_pseudo ? ` → ${l.target_pseudo}` : ''}
              {l.detail ? <small>{l.detail}</small> : null}
            </span>
            <small>{when(l.created_at, i18n.language)}</small>
          </li>
        ))}
      </ul>
    </div>
  );
}
