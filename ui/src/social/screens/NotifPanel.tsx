// The notifications panel: the account's server-side notifications, grouped
// by day, with read marks and the few actions a notification carries.
import { useEffect, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { AtSign, BadgeCheck, Bell, CalendarCheck, CalendarClock, DoorOpen, Gamepad2, Gem, Heart, Info, Radio, Shield, Ticket, TicketCheck, UserCheck, UserPlus, Users, type LucideProps } from 'lucide-react';
import { Reply } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { notificationsApi } from '../api';
import { fr } from '../texts';
import { Avatar, EmptyState, resolveAvatarUrl, Tabs } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { selectUnreadCount, useNotificationsStore, type NotificationItem, type NotificationKind } from '../stores/notifications';
import { useProfilesStore } from '../stores/profiles';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import './notifPanel.css';
import { formatDate, interfaceLocale } from '../../shell/i18n/time';

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
export const HYDRATE_EVERY_MS = 30_000;
const CLOCK_EVERY_MS = 60_000;

export type DayGroup = 'today' | 'yesterday' | 'earlier';

/** Today from local midnight, yesterday from the midnight before. */
export function dayGroup(createdAt: number, now: number): DayGroup {
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const yesterday = new Date(today);
  yesterday.setDate(yesterday.getDate() - 1);
  if (createdAt >= today.getTime()) return 'today';
  if (createdAt >= yesterday.getTime()) return 'yesterday';
  return 'earlier';
}

export function relativeTime(createdAt: number, now: number, t: TFunction, locale = 'fr-FR'): string {
  const diff = Math.max(0, now - createdAt);
  if (diff < MIN) return t('notifications.justNow', 'à l’instant');
  if (diff < HOUR) return t('notifications.minutesAgo', 'il y a {{count}} min', { count: Math.floor(diff / MIN) });
  if (diff < DAY) return t('notifications.hoursAgo', 'il y a {{count}} h', { count: Math.floor(diff / HOUR) });
  if (diff < 7 * DAY) return t('notifications.daysAgo', 'il y a {{count}} j', { count: Math.floor(diff / DAY) });
  return formatDate(createdAt, { day: 'numeric', month: 'short' }, locale);
}

const KIND_ICONS: Record<NotificationKind, ComponentType<LucideProps>> = {
  mention: AtSign, reply: Reply, follow: UserPlus, friend_request: UserPlus, friend_accept: UserCheck, gems: Gem, group_invite: Users,
  group_join: Users, party_invite: Gamepad2, post_like: Heart, system: Info, event_reminder: CalendarClock, event_rsvp_other: CalendarCheck,
  verification_decided: BadgeCheck, ticket_received: Ticket, ticket_taken: TicketCheck, ticket_updated: Ticket, moderator_invite: Shield,
  group_join_request: DoorOpen, stream_live: Radio,
};

const KIND_LABELS: Record<NotificationKind, string> = fr.notifications.kinds;

/** The streamer behind a moderator invitation, when the payload names one. */
export function inviteStreamerId(payloadJson: string | null): number | null {
  if (!payloadJson) return null;
  try {
    const v = (JSON.parse(payloadJson) as Record<string, unknown> | null)?.streamer_id;
    if (typeof v === 'number' && Number.isFinite(v)) return v;
    if (typeof v === 'string' && /^\d+$/.test(v.trim())) return Number(v);
  } catch {
    /* not JSON: no buttons */
  }
  return null;
}

function ActorAvatar({ item }: { item: NotificationItem }) {
  const { t } = useTranslation();
  const openModal = useProfilesStore((s) => s.actions.openModal);
  const name = item.actorName?.trim();
  if (!name) {
    return (
      <span className="qzn-notif-avatar qzn-notif-bell" aria-hidden>
        <Bell size={16} />
      </span>
    );
  }
  const target = item.actorId ?? `u-${name.toLowerCase()}`;
  return (
    <button type="button" className="qzn-notif-avatar" aria-label={t('notifications.openProfile', 'Voir le profil de {{name}}', { name })} onClick={() => openModal(target)}>
      <Avatar src={resolveAvatarUrl(item.actorAvatarUrl)} name={name} size="md" alt="" />
    </button>
  );
}

function NotificationRow({ item, now }: { item: NotificationItem; now: number }) {
  const { t, i18n } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const actions = useNotificationsStore((s) => s.actions);
  const nav = useNavigationStore((s) => s.actions);
  const [busy, setBusy] = useState(false);
  const Icon = KIND_ICONS[item.kind] ?? Info;
  const streamerId = item.kind === 'moderator_invite' && !item.read ? inviteStreamerId(item.payloadJson) : null;
  const isEvent = item.kind === 'event_reminder' || item.kind === 'event_rsvp_other';

  const respond = async (accept: boolean) => {
    if (busy || streamerId === null) return;
    if (!token) {
      showToast({ variant: 'danger', title: t('notifications.actionFailed', 'Action impossible'), description: t('common.sessionExpired', 'Session expirée, reconnecte-toi.'), userError: true });
      return;
    }
    setBusy(true);
    try {
      await notificationsApi.respondModeration(streamerId, accept);
      actions.markRead(item.id);
      actions.dismiss(item.id);
      if (accept) showToast({ variant: 'success', title: t('notifications.modAccepted', 'Modération acceptée'), description: t('notifications.modAcceptedBody', 'Tu es maintenant modérateur de cette chaîne.') });
      else showToast({ title: t('notifications.modRefused', 'Invitation refusée') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('notifications.actionFailed', 'Action impossible'), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <li className={`qzn-notif ${item.read ? '' : 'unread'}`} data-testid="notification" data-kind={item.kind}>
      <ActorAvatar item={item} />
      <div className="qzn-notif-main">
        <div className="qzn-notif-head">
          <Icon size={14} className="qzn-notif-kind-icon" aria-hidden />
          <strong className="qzn-notif-title">{item.title}</strong>
          <time dateTime={new Date(item.createdAt).toISOString()}>{relativeTime(item.createdAt, now, t, interfaceLocale(i18n.language))}</time>
          {!item.read && <span className="qzn-notif-dot" role="img" aria-label={t('notifications.unreadDot', 'Non lue')} />}
        </div>
        {item.body && <p className="qzn-notif-body">{item.body}</p>}
        <div className="qzn-notif-foot">
          <span className="qzn-notif-kind">{t(`notifications.kinds.${item.kind}`, KIND_LABELS[item.kind])}</span>
          {streamerId !== null && (
            <>
              <button type="button" className="qzn-btn qzn-btn-primary qzn-btn-sm" disabled={busy} onClick={() => void respond(true)}>
                {t('notifications.accept', 'Accepter')}
              </button>
              <button type="button" className="qzn-btn qzn-btn-secondary qzn-btn-sm" disabled={busy} onClick={() => void respond(false)}>
                {t('notifications.refuse', 'Refuser')}
              </button>
            </>
          )}
          {isEvent && (
            <button
              type="button"
              className="qzn-btn qzn-btn-secondary qzn-btn-sm"
              onClick={() => {
                actions.markRead(item.id);
                nav.setMainView('calendar');
              }}
            >
              {t('notifications.calendar', 'Calendrier')}
            </button>
          )}
          <button type="button" className="qzn-btn qzn-btn-ghost qzn-btn-sm" onClick={() => (item.read ? actions.markUnread(item.id) : actions.markRead(item.id))}>
            {item.read ? t('notifications.markUnread', 'Marquer non lu') : t('notifications.markRead', 'Marquer lu')}
          </button>
          <button type="button" className="qzn-btn qzn-btn-ghost qzn-btn-sm" aria-label={t('notifications.deleteAria', 'Supprimer la notification')} onClick={() => actions.dismiss(item.id)}>
            {t('notifications.delete', 'Supprimer')}
          </button>
        </div>
      </div>
    </li>
  );
}


export function NotifPanel() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const items = useNotificationsStore((s) => s.items);
  const unread = useNotificationsStore(selectUnreadCount);
  const actions = useNotificationsStore((s) => s.actions);
  const [filter, setFilter] = useState<'all' | 'unread'>('all');
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (token) void actions.hydrateFromBackend();
  }, [token, actions]);
  usePolling(() => (token ? actions.hydrateFromBackend() : undefined), HYDRATE_EVERY_MS, !!token);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_EVERY_MS);
    return () => clearInterval(timer);
  }, []);

  const shown = (filter === 'unread' ? items.filter((n) => !n.read) : items).slice().sort((a, b) => b.createdAt - a.createdAt);
  const pager = usePager(shown.length, filter);
  const page = shown.slice(pager.start, pager.end);
  const groups = (['today', 'yesterday', 'earlier'] as DayGroup[])
    .map((g) => ({ g, list: page.filter((n) => dayGroup(n.createdAt, now) === g) }))
    .filter((x) => x.list.length > 0);

  return (
    <section className="qzn-notif-panel" data-testid="notif-panel">
      <header className="qzn-notif-header">
        <div>
          <h2>{t('notifications.title', 'Notifications')}</h2>
          <p className="qzn-muted" data-testid="notif-unread">
            {unread > 0 ? t('notifications.unread', '{{count}} non lue', { count: unread }) : t('notifications.upToDate', 'Tout est à jour')}
          </p>
        </div>
        <button type="button" className="qzn-btn qzn-btn-secondary qzn-btn-sm" disabled={unread === 0} onClick={() => actions.markAllRead()}>
          {t('notifications.markAllRead', 'Tout marquer lu')}
        </button>
      </header>
      <Tabs
        items={[
          { value: 'all', label: t('notifications.filterAll', 'Tout'), count: items.length },
          { value: 'unread', label: t('notifications.filterUnread', 'Non lu'), count: unread },
        ]}
        value={filter}
        onChange={(v) => setFilter(v === 'unread' ? 'unread' : 'all')}
        ariaLabel={t('notifications.title', 'Notifications')}
      />
      {shown.length === 0 ? (
        <div data-testid="notif-empty">
          {filter === 'unread' ? (
            <EmptyState icon={<Bell size={28} />} title={t('notifications.emptyUnread', 'Aucune notification non lue')} description={t('notifications.emptyUnreadHint', 'Tu es à jour — bascule sur « Tout » pour revoir l’historique.')} />
          ) : (
            <EmptyState icon={<Bell size={28} />} title={t('notifications.empty', 'Aucune notification')} description={t('notifications.emptyHint', 'Mentions, réponses, follows et invitations apparaîtront ici.')} />
          )}
        </div>
      ) : (
        <>
          <Pager pager={pager} total={shown.length} label={t('notifications.pagerLabel', 'notification(s)')} />
          {groups.map(({ g, list }) => (
            <section key={g} className="qzn-notif-group" data-group={g}>
              <h3>{t(`notifications.${g}`, fr.notifications[g])}</h3>
              <ul>
                {list.map((n) => (
                  <NotificationRow key={n.id} item={n} now={now} />
                ))}
              </ul>
            </section>
          ))}
          {pager.totalPages > 1 && <Pager pager={pager} total={shown.length} label={t('notifications.pagerLabel', 'notification(s)')} />}
        </>
      )}
    </section>
  );
}
