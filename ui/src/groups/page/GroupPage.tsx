// The right-hand side of the groups screen: the page of the selected group
// with its banner header, section tabs, the active section and the member
// sidebar. Sections served by later features stay hidden until they exist.
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Crown, Gamepad2, ShieldCheck } from 'lucide-react';
import { errorText, isNotAvailable, isRefusal } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { Avatar, Button, EmptyState, ReadFailure, Spinner, StyledUserName, Tabs, UserText, resolveAvatarUrl } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { groupThemeProperties } from '../../shell/palette';
import { useShownAgain } from '../../shell/screenShown';
import { useReloadStamp } from '../../shell/usePolling';
import { preloadSlot, Slot } from '../../shell/slots';
import { useSettingsStore } from '../../shell/stores/settings';
import { useThemeStore, type Slots } from '../../shell/stores/theme';
import { loadGroupJournals, useFriendsStore, useProfilesStore } from '../../social';
import { groupPageApi, type GroupAbout } from '../api';
import { forumApi } from '../forum/api';
import { readTopicList, type ForumTopic } from '../forum/logic';
import { eventsApi } from '../events/api';
import { eventWhen, type GroupEvent } from '../events/logic';
import { recruitApi } from '../recruiting/api';
import { contentReads } from '../../social/api';
import { homeTopics, newestJournals, openOffers, upcomingEvents } from './homeBlocks';
import {
  activityFromRow, filterMembers, heroTags, homeLayout, lastDay, recentlyActive, relativeTime, safeAccent, sidebarSections, statusDot, withLivePresence,
  type ActivityItem, type BaseRole, type GroupMember, type HomeBlock, type StatusFilter, type TrustFilter,
} from '../logic';
import { ChannelsTab } from '../channels/ChannelsTab';
import { EventsTab } from '../events/EventsTab';
import { ForumTab } from '../forum/ForumTab';
import { offerFromRow, RecruitmentTab, type Offer } from '../recruiting/RecruitmentTab';
import { StreamsTab } from '../voice/StreamsTab';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import type { GroupGame } from '../../generated/groups.records';
import type { GroupParty } from '../../generated/parties.records';
import type { Journal } from '../../generated/social.records';
import { useActiveGameStore } from '../stores/lists';
import { invalidateMembers, membersWithRoles } from '../stores/members';
import { AdminPanel } from '../admin/AdminPanel';
import { MemberActionMenu } from '../admin/MembersAdmin';
import { useGroupPermission } from '../permissions';
import { AboutGames } from './AboutGames';
import { GroupIcon } from './GroupList';
import { groupTypeLabel, longDate } from './dialogs';
import { countryName } from '../../shell/i18n/countries';

const GroupJournals = lazy(loadGroupJournals);


/** Sections shown today, in the order of the full set. */
export const PAGE_TABS = [
  ['home', 'tabHome', 'Accueil'],
  ['channels', 'tabChannels', 'Channels'],
  ['forum', 'tabForum', 'Forum'],
  ['journaux', 'tabJournaux', 'Journaux'],
  ['parties', 'tabParties', 'Parties'],
  ['events', 'tabEvents', 'Événements'],
  ['matchmaking', 'tabMatchmaking', 'Matchmaking'],
  ['tournois', 'tabTournois', 'Tournois'],
  ['streams', 'tabStreams', 'Streams'],
  ['members', 'tabMembers', 'Membres'],
  ['recruitment', 'tabRecruitment', 'Recrutement'],
  ['activity', 'tabActivity', 'Activité'],
  ['about', 'tabAbout', 'À propos'],
  ['admin', 'tabAdmin', 'Admin'],
] as const;
type Tab = (typeof PAGE_TABS)[number][0];
/** The sections that show the page's own reads (the sidebar stands beside most of them). */
const PAGE_DATA_TABS: readonly Tab[] = ['home', 'activity', 'about', 'members'];

const STATUS_LABEL: Record<string, string> = { online: 'En ligne', away: 'Absent', busy: 'Occupé', brb: 'Reviens vite', lunch: 'À table', phone: 'Au téléphone', invisible: 'Hors ligne', offline: 'Hors ligne' };
const ROLE_LABEL: Record<BaseRole, string> = { owner: 'Owner', admin: 'Admin', moderator: 'Modérateur', member: 'Membre' };

/** Members with the live presence of the friends store over their status. */
function useLiveMembers(members: GroupMember[]): GroupMember[] {
  const presence = useFriendsStore((st) => st.presence);
  return useMemo(() => members.map((m) => ({ ...m, status: withLivePresence(m.status, presence[m.userId]) })), [members, presence]);
}

const openProfile = (userId: string) => useProfilesStore.getState().actions.openModal(userId);

function MemberAvatar({ m, size = 'sm' }: { m: GroupMember; size?: 'sm' | 'md' | 'lg' }) {
  const src = resolveAvatarUrl(m.avatarUrl);
  return src ? <Avatar src={src} name={m.nickname} size={size} status={statusDot(m.status)} /> : <Avatar name={m.nickname} size={size} status={statusDot(m.status)} />;
}

// ---- page data ---------------------------------------------------------

interface PageData {
  about: GroupAbout | null;
  aboutError: string | null;
  /** The group's details answered that it is gone (deleted meanwhile). */
  groupGone: boolean;
  feed: ActivityItem[] | null;
  feedError: boolean;
  members: GroupMember[];
  /** Why the members could not be read (the last read failed), else null. */
  membersError: string | null;
  games: GroupGame[];
  /** Why the games could not be read (the last read failed), else null. */
  gamesError: string | null;
  parties: GroupParty[];
  /** The home blocks' lists (null while they load, and while a read that
   *  failed has not answered since: `blockErrors` says why). */
  topics: ForumTopic[] | null;
  events: GroupEvent[] | null;
  journals: Journal[] | null;
  offers: Offer[] | null;
  blockErrors: Partial<Record<'forum' | 'events' | 'journaux' | 'recruitment', string>>;
}
const emptyData = (): PageData => ({
  about: null, aboutError: null, groupGone: false, feed: null, feedError: false, members: [], membersError: null, games: [], gamesError: null, parties: [], topics: null, events: null, journals: null, offers: null,
  blockErrors: {},
});
const hasFailure = (d: PageData) => !!d.aboutError || d.feedError || d.membersError !== null || d.gamesError !== null || Object.keys(d.blockErrors).length > 0;

function usePageData(groupId: string, game: string | null, reloadKey: number) {
  const [data, setData] = useState<PageData>(emptyData);
  // A reload of the same group keeps what is shown until the answers come:
  // only another group starts from empty lists.
  const shownGroup = useRef(groupId);
  // What failed (the database or the client out of reach) is read again once
  // calls answer again; what it showed stays meanwhile.
  const again = useReloadStamp(hasFailure(data));
  useEffect(() => {
    let live = true;
    if (shownGroup.current !== groupId) {
      shownGroup.current = groupId;
      setData(emptyData());
    }
    const patch = (p: Partial<PageData>) => live && setData((d) => ({ ...d, ...p }));
    // A home block's list, or why it could not be read; a read this client
    // does not offer reads as an empty list.
    const block = <K extends 'topics' | 'events' | 'journals' | 'offers'>(name: keyof PageData['blockErrors'], key: K, read: Promise<NonNullable<PageData[K]>>) =>
      read.then(
        (v) => ({ [key]: v }) as Partial<PageData>,
        (e: unknown) => (isNotAvailable(e) ? ({ [key]: [] } as Partial<PageData>) : errorText(e)),
      ).then((answer) => live && setData((d) => {
        const { [name]: _before, ...others } = d.blockErrors;
        return typeof answer === 'string' ? { ...d, blockErrors: { ...others, [name]: answer } } : { ...d, ...answer, blockErrors: others };
      }));
    groupPageApi.about(groupId).then(
      (about) => patch({ about, aboutError: null, groupGone: false }),
      (e: unknown) => patch({ aboutError: errorText(e) || tr('groupPage.loadAboutFailed', 'Impossible de charger la fiche.'), groupGone: isRefusal(e, 'GROUP_NOT_FOUND') }),
    );
    groupPageApi.activity(groupId, 40).then((rows) => patch({ feed: rows.map(activityFromRow), feedError: false }), () => patch({ feedError: true }));
    groupPageApi.gamesRead(groupId).then((games) => patch({ games, gamesError: null }), (e: unknown) => patch({ gamesError: errorText(e) }));
    groupPageApi.parties(groupId).then((parties) => patch({ parties }));
    void block('forum', 'topics', forumApi.topics(groupId, null).then((v) => readTopicList(v).topics));
    void block('events', 'events', eventsApi.list(groupId));
    void block('journaux', 'journals', contentReads.journalsByGroup(groupId));
    void block('recruitment', 'offers', recruitApi.offers(groupId).then((v) => v.map(offerFromRow)));
    return () => {
      live = false;
    };
  }, [groupId, reloadKey, again]);
  useEffect(() => {
    let live = true;
    membersWithRoles(groupId, game).then(
      (members) => {
        if (!live) return;
        setData((d) => ({ ...d, members, membersError: null }));
        if (!game) useGroupsStore.getState().actions.setMembers(groupId, members);
      },
      (e: unknown) => live && setData((d) => ({ ...d, membersError: errorText(e) })),
    );
    return () => {
      live = false;
    };
  }, [groupId, game, reloadKey, again]);
  return data;
}

// ---- sections -------------------------------------------------------------

function activityLine(item: ActivityItem) {
  if (item.kind === 'join') return tr('groupPage.activity.join', 'a rejoint le groupe');
  return tr('groupPage.activity.topic', 'a créé le sujet « {{title}} »', { title: item.targetTitle?.trim() || tr('groupPage.activity.untitled', '(sans titre)') });
}

function ActivityList({ items, long }: { items: ActivityItem[]; long: boolean }) {
  return (
    <ul className="qzn-gp-activity">
      {items.map((it, i) => (
        <li key={`${it.kind}-${it.actorId}-${it.ts}-${i}`}>
          <button type="button" className="qzn-gp-link" onClick={() => openProfile(it.actorId)}>{it.actorPseudo || '—'}</button> {activityLine(it)}{' '}
          <small>{relativeTime(it.ts, Date.now(), long)}</small>
        </li>
      ))}
    </ul>
  );
}

const EMPTY_BLOCKS: Partial<Record<HomeBlock, [string, string]>> = {
  parties: ['Parties', 'Aucune partie en cours'],
  forum: ['Forum', 'Aucun sujet pour l’instant'],
  events: ['Événements', 'Aucun événement à venir'],
  journaux: ['Journaux', 'Aucun journal publié'],
  tournois: ['Tournois', 'Aucun tournoi'],
  recruitment: ['Recrutement', 'Aucune offre de recrutement'],
};

interface HomeItem { key: string; title: string; detail: string | null }

/** The rows of a listing home block, from the same reads as its tab; null
 *  while they load. */
function homeList(id: HomeBlock, data: PageData): HomeItem[] | null {
  switch (id) {
    case 'forum':
      return data.topics && homeTopics(data.topics).map((tp) => ({
        key: tp.id, title: `${tp.pinned ? '📌 ' : ''}${tp.title.trim() || tr('groupPage.activity.untitled', '(sans titre)')}`,
        detail: tr('groupPage.home.replies', 'Réponses : {{n}}', { n: tp.replyCount }),
      }));
    case 'events':
      return data.events && upcomingEvents(data.events, Date.now()).map((e) => ({
        key: String(e.id), title: e.title, detail: `${eventWhen(e.startAt)} · ${tr('groupPage.home.confirmed', 'Confirmés : {{n}}', { n: e.confirmed })}`,
      }));
    case 'journaux':
      return data.journals && newestJournals(data.journals).map((j) => ({ key: j.id, title: j.title, detail: j.author || null }));
    case 'recruitment':
      return data.offers && openOffers(data.offers).map((o) => ({
        key: String(o.id), title: o.title, detail: tr('groupPage.home.applications', 'Candidatures : {{n}}', { n: o.applicationCount }),
      }));
    default:
      return [];
  }
}

function Home({ group, data, onTab }: { group: GroupSummary; data: PageData; onTab: (t: Tab) => void }) {
  const members = useLiveMembers(data.members);
  const layout = homeLayout(group);
  const about = data.about;
  const memberCount = about ? about.member_count : members.length;
  const online = members.filter((m) => m.status === 'online').length;
  const openParties = data.parties.filter((p) => ['open', 'full'].includes(p.status));
  const tags = heroTags(data.games.map((g) => g.display_name || g.game).filter(Boolean), []);
  const recent = lastDay(data.feed ?? []).slice(0, 8);
  const top = recentlyActive(members);
  const { t } = useTranslation();
  const failure = (id: HomeBlock) => (id === 'forum' || id === 'events' || id === 'journaux' || id === 'recruitment' ? data.blockErrors[id] ?? null : null);
  const block = (id: HomeBlock) => {
    switch (id) {
      case 'hero':
        return (
          <>
            <small>{t('groupPage.home.welcome', 'Bienvenue')}</small>
            <UserText as="h3">{group.name}</UserText>
            {about?.description ? <UserText as="p">{about.description}</UserText> : <p>{t('groupPage.home.noDescription', 'Aucune description pour l’instant — un admin peut en ajouter une depuis « À propos ».')}</p>}
            {tags.length > 0 && <p className="qzn-groups-tags">{tags.map((t) => <span key={t} className="qzn-groups-badge">{t}</span>)}</p>}
          </>
        );
      case 'stats':
        return (
          <dl className="qzn-groups-counts">
            <div><dt>{t('groupPage.home.members', 'Membres')}</dt><dd data-testid="gp-stat-members">{memberCount}</dd></div>
            <div><dt>{t('groupPage.home.channels', 'Channels')}</dt><dd data-testid="gp-stat-channels">{about?.channels_count ?? 0}</dd></div>
            <div><dt>{t('groupPage.home.parties', 'Parties')}</dt><dd>{openParties.length}</dd></div>
            <div><dt>{t('groupPage.home.online', 'En ligne')}</dt><dd>{online}</dd></div>
          </dl>
        );
      case 'activity':
        return (
          <>
            <h4>{t('groupPage.home.activity24', 'Activité 24h')}</h4>
            {recent.length ? <ActivityList items={recent} long={false} /> : data.feedError ? <p className="qzn-gp-empty" role="alert" data-testid="gp-home-activity-failure">{t('groupPage.feed.failed', 'Impossible de charger le feed.')}</p> : <p className="qzn-gp-empty">{t('groupPage.home.noActivity24', 'Aucune activité publique des dernières 24h')}</p>}
            {recent.length > 0 && <button type="button" className="qzn-gp-link" onClick={() => onTab('activity')}>{t('groupPage.home.seeAll', 'Voir tout')}</button>}
          </>
        );
      case 'members':
        return (
          <>
            <h4>{t('groupPage.home.recentMembers', 'Membres récemment actifs')} <small>{t('groupPage.home.top', 'Top {{shown}} sur {{total}}', { shown: top.length, total: memberCount })}</small></h4>
            <ul className="qzn-gp-top">
              {top.map((m) => (
                <li key={m.userId}>
                  <button type="button" className="qzn-gp-person" onClick={() => openProfile(m.userId)}>
                    <MemberAvatar m={m} />
                    <StyledUserName nickname={m.nickname} username={m.pseudo} style={m.usernameStyle} />
                    {m.baseRole === 'owner' ? <Crown size={12} aria-label={t('groupPage.creator', 'Créateur du groupe')} className="qzn-groups-crown" /> : <small>{m.baseRole !== 'member' ? t(`groupPage.role.${m.baseRole}`, ROLE_LABEL[m.baseRole]) : m.gameRole ?? ''}</small>}
                  </button>
                </li>
              ))}
            </ul>
            {top.length > 0 && <button type="button" className="qzn-gp-link" onClick={() => onTab('members')}>{t('groupPage.home.seeAll', 'Voir tout')}</button>}
          </>
        );
      default: {
        const [title, empty] = EMPTY_BLOCKS[id] ?? ['', ''];
        if (id === 'tournois') return <Slot name="groupHomeBlock" id="tournois" props={{ groupId: group.id, onOpen: () => onTab('tournois') }} />;
        if (id === 'parties') {
          const first = openParties[0];
          const count = openParties.length === 0 ? t('groupPage.blocks.partiesEmpty', 'Aucune partie en cours') : openParties.length === 1 ? t('groupPage.home.partiesOne', 'Une partie en cours') : t('groupPage.home.partiesMany', '{{n}} parties en cours', { n: openParties.length });
          return (
            <>
              <h4>{t('groupPage.blocks.parties', title)}</h4>
              <p data-testid="gp-parties-block">{count}{first ? ` — ${first.title}${first.host_pseudo ? ` (${first.host_pseudo})` : ''}` : ''}</p>
              <button type="button" className="qzn-gp-link" onClick={() => onTab('parties')}>{t('groupPage.home.seeParties', 'Voir les parties')}</button>
            </>
          );
        }
        const listed = homeList(id, data);
        return (
          <>
            <h4>{t(`groupPage.blocks.${id}`, title)}</h4>
            {listed === null && failure(id) ? (
              <p className="qzn-gp-empty" role="alert" data-testid={`gp-home-${id}-failure`}>{failure(id)}</p>
            ) : listed === null ? (
              <p className="qzn-gp-empty">{t('groupPage.loading', 'Chargement…')}</p>
            ) : listed.length === 0 ? (
              <p className="qzn-gp-empty">{t(`groupPage.blocks.${id}Empty`, empty)}</p>
            ) : (
              <>
                <ul className="qzn-gp-home-list" data-testid={`gp-home-${id}`}>
                  {listed.map((item) => (
                    <li key={item.key}>
                      <button type="button" className="qzn-gp-link" onClick={() => onTab(id as Tab)}><bdi>{item.title}</bdi></button>
                      {item.detail && <small>{item.detail}</small>}
                    </li>
                  ))}
                </ul>
                <button type="button" className="qzn-gp-link" onClick={() => onTab(id as Tab)}>{t('groupPage.home.seeAll', 'Voir tout')}</button>
              </>
            )}
          </>
        );
      }
    }
  };
  return (
    <div className="qzn-gp-home" data-testid="gp-home">
      {layout.map((item) => (
        <section key={item.id} className="qzn-gp-block" data-block={item.id} style={{ gridColumn: `span ${item.colSpan}` }}>
          {block(item.id)}
        </section>
      ))}
    </div>
  );
}

function Activity({ data }: { data: PageData }) {
  const { t } = useTranslation();
  if (data.feedError) return <EmptyState title={t('groupPage.feed.failed', 'Impossible de charger le feed.')} />;
  if (!data.feed) return <p className="qzn-gp-empty">{t('groupPage.loading', 'Chargement…')}</p>;
  if (!data.feed.length) return <EmptyState title={t('groupPage.feed.empty', "Aucune activité pour l'instant")} />;
  return <ActivityList items={data.feed} long />;
}

function About({ group, data }: { group: GroupSummary; data: PageData }) {
  const { t } = useTranslation();
  if (data.aboutError) return <EmptyState title={t('groupPage.about.unavailable', 'Fiche indisponible')} description={data.aboutError} />;
  const a = data.about;
  if (!a) return <p className="qzn-gp-empty">{t('groupPage.loading', 'Chargement…')}</p>;
  const game = a.kind === 'game';
  const country = countryName(a.country ?? '');
  const place = [a.city ?? '', country].filter(Boolean).join(', ');
  return (
    <dl className="qzn-gp-about" data-testid="gp-about">
      <dt>{t('groupPage.about.privacy', 'Confidentialité')}</dt><dd>{a.privacy === 'public' ? t('groupPage.about.public', 'Public') : t('groupPage.about.private', 'Privé')}</dd>
      <dt>{t('groupPage.about.type', 'Type')}</dt><dd>{groupTypeLabel(a.group_type)}</dd>
      <dt>{t('groupPage.about.nature', 'Nature')}</dt><dd>{game ? t('groupPage.about.gameGroup', 'Auto-jeu') : t('groupPage.about.community', 'Communauté')}</dd>
      <dt>{t('groupPage.about.description', 'Description')}</dt><dd>{a.description ? <UserText>{a.description}</UserText> : '—'}</dd>
      <dt>{t('groupPage.about.location', 'Localisation')}</dt>
      <dd>{game ? t('groupPage.about.worldwide', 'Mondial — ce groupe-jeu rassemble les joueurs partout dans le monde.') : place || t('groupPage.about.noLocation', 'Non renseignée — les admins peuvent définir la ville et le pays.')}</dd>
      <dt>{t('groupPage.about.members', 'Membres')}</dt><dd>{a.member_count}</dd>
      <dt>{t('groupPage.about.admins', 'Admins')}</dt><dd>{a.admin_count}</dd>
      <dt>{t('groupPage.about.channels', 'Channels')}</dt><dd>{a.channels_count}</dd>
      <dt>{t('groupPage.about.topics', 'Sujets')}</dt><dd>{a.forum_topics_count}</dd>
      <dt>{t('groupPage.about.owner', 'Propriétaire')}</dt><dd>{a.owner_pseudo || '—'}</dd>
      <dt>{t('groupPage.about.created', 'Créé le')}</dt><dd>{longDate(a.created_at)}</dd>
      <dt>{t('aboutGames.id', 'ID')}</dt><dd><code>{a.id || group.id}</code></dd>
      <dt>{t('groupPage.about.games', 'Jeux')}</dt><dd><AboutGames group={group} games={data.games} gameGroup={game} failure={data.gamesError} /></dd>
    </dl>
  );
}

function roleChipColour(m: GroupMember, label: string) {
  return m.customRoles.find((r) => r.name.toLowerCase() === label.toLowerCase())?.color;
}

function Members({ group, data, game }: { group: GroupSummary; data: PageData; game: string | null }) {
  const { t } = useTranslation();
  const members = useLiveMembers(data.members);
  const setGame = useActiveGameStore((st) => st.set);
  const [text, setText] = useState('');
  const [status, setStatus] = useState<StatusFilter>('all');
  const [role, setRole] = useState<BaseRole | 'all'>('all');
  const [trust, setTrust] = useState<TrustFilter>('all');
  const shown = filterMembers(members, { text, status, role, trust });
  const pager = usePager(shown.length, `${text}|${status}|${role}|${trust}`, 24);
  const officialGame = group.isOfficial && group.kind === 'game';
  const failed = t('groupPage.members.failed', 'Impossible de charger les membres');
  // A group has its owner at least: none shown means none read yet.
  if (data.membersError !== null && members.length === 0) {
    return (
      <div className="qzn-gp-members" data-testid="gp-members">
        <ReadFailure testId="gp-members-failure" title={failed} reason={data.membersError} />
      </div>
    );
  }
  return (
    <div className="qzn-gp-members" data-testid="gp-members">
      {data.membersError !== null && <p className="qzn-gp-empty" role="alert">{failed} · {data.membersError}</p>}
      <div className="qzn-gp-filters">
        {data.games.length > 0 && (
          <label>
            {t('groupPage.members.gameRoles', 'Voir rôles pour le jeu')}
            <select value={game ?? ''} onChange={(e) => setGame(group.id, e.target.value || null)}>
              <option value="">—</option>
              {data.games.map((g) => {
                const key = g.server_id ? `${g.game}:${g.server_id}` : g.game;
                return <option key={key} value={g.game}>{key}</option>;
              })}
            </select>
          </label>
        )}
        <input type="search" placeholder={t('groupPage.members.filter', 'Filtrer les membres')} aria-label={t('groupPage.members.filter', 'Filtrer les membres')} value={text} onChange={(e) => setText(e.target.value)} />
        <select aria-label={t('groupPage.members.status', 'Statut')} value={status} onChange={(e) => setStatus(e.target.value as StatusFilter)}>
          <option value="all">{t('groupPage.members.allStatuses', 'Tous les statuts')}</option>
          <option value="online">{t('groupPage.members.online', 'En ligne')}</option>
          <option value="away">{t('groupPage.members.away', 'Absent / occupé')}</option>
          <option value="offline">{t('groupPage.members.offline', 'Hors ligne')}</option>
        </select>
        <select aria-label={t('groupPage.members.role', 'Rôle')} value={role} onChange={(e) => setRole(e.target.value as BaseRole | 'all')}>
          <option value="all">{t('groupPage.members.allRoles', 'Tous les rôles')}</option>
          {(Object.keys(ROLE_LABEL) as BaseRole[]).map((r) => <option key={r} value={r}>{t(`groupPage.role.${r}`, ROLE_LABEL[r])}</option>)}
        </select>
        <select aria-label={t('groupPage.members.trust', 'Confiance')} value={trust} onChange={(e) => setTrust(e.target.value as TrustFilter)}>
          <option value="all">{t('groupPage.members.allTrust', 'Toute confiance')}</option>
          <option value="verified">{t('groupPage.members.verified', 'Vérifié (75+)')}</option>
          <option value="standard">{t('groupPage.members.standard', 'Standard (50-74)')}</option>
          <option value="low">{t('groupPage.members.low', 'Faible (<50)')}</option>
        </select>
        <small data-testid="gp-members-count">{t('groupPage.members.count', '{{shown}}/{{total}} membre(s)', { shown: shown.length, total: members.length })}</small>
      </div>
      <ul className="qzn-gp-cards">
        {shown.slice(pager.start, pager.end).map((m) => {
          const label = officialGame && m.baseRole === 'admin' ? 'Owner' : ROLE_LABEL[m.baseRole];
          const chip = roleChipColour(m, label);
          return (
            <li key={m.userId} className="qzn-gp-card" data-testid="gp-member-card" data-user-id={m.userId}>
              <div className="qzn-gp-card-banner" style={m.bannerUrl ? { backgroundImage: `url(${JSON.stringify(resolveAvatarUrl(m.bannerUrl) ?? '')})` } : undefined} />
              <button type="button" className="qzn-gp-person" onClick={() => openProfile(m.userId)}>
                <MemberAvatar m={m} size="md" />
                <StyledUserName nickname={m.nickname} username={m.pseudo} style={m.usernameStyle} fallbackColor={m.customRoles[0]?.color} />
                {m.baseRole === 'owner' && <Crown size={12} aria-label={t('groupPage.creator', 'Créateur du groupe')} className="qzn-groups-crown" />}
              </button>
              <small>{STATUS_LABEL[m.status] && t(`groupPage.status.${m.status}`, STATUS_LABEL[m.status])}</small>
              <p className="qzn-groups-tags">
                <span className="qzn-groups-badge" style={chip ? { borderColor: chip, color: chip } : undefined}>{officialGame && m.baseRole === 'admin' ? t('groupPage.role.owner', label) : t(`groupPage.role.${m.baseRole}`, label)}</span>
                {m.customRoles.map((r) => <span key={r.id} className="qzn-groups-badge" style={{ borderColor: r.color, color: r.color }}>{r.emoji ? `${r.emoji} ` : ''}{r.name}</span>)}
                {m.tier !== 'normal' && <span className="qzn-groups-badge" data-tier={m.tier}>{t(`tierhub.tiers.${m.tier}`, m.tier)}</span>}
              </p>
              {game && <small>{t('groupPage.members.gameRole', 'Rôle de jeu : {{role}}', { role: m.gameRole ?? '—' })}</small>}
              <small>{t('groupPage.members.trustScore', 'Confiance : {{score}}', { score: m.trustScore })}</small>
            </li>
          );
        })}
      </ul>
      <Pager pager={pager} total={shown.length} label={t('groupPage.members.pager', 'membre(s)')} hideWhenSingle />
    </div>
  );
}

function Sidebar({ group, data }: { group: GroupSummary; data: PageData }) {
  const { t } = useTranslation();
  const members = useLiveMembers(data.members);
  const [q, setQ] = useState('');
  const [hideOffline, setHideOffline] = useState(false);
  const [menu, setMenu] = useState<{ member: GroupMember; x: number; y: number } | null>(null);
  const filtered = members.filter((m) => (!q.trim() || `${m.nickname} ${m.pseudo}`.toLowerCase().includes(q.trim().toLowerCase())) && (!hideOffline || !['offline', 'invisible'].includes(m.status)));
  const sections = sidebarSections(filtered);
  const online = members.filter((m) => m.status === 'online').length;
  const officialGame = group.isOfficial && group.kind === 'game';
  const titles = { owner: t('groupPage.sidebar.owner', 'Owner'), admins: officialGame ? t('groupPage.sidebar.owner', 'Owner') : t('groupPage.sidebar.admins', 'Admins'), modos: t('groupPage.sidebar.modos', 'Modos'), members: t('groupPage.sidebar.members', 'Membres') };
  return (
    <aside className="qzn-gp-sidebar" data-testid="gp-sidebar" aria-label={t('groupPage.sidebar.aria', 'Membres du groupe')}>
      <h3>{t('groupPage.sidebar.title', 'Membres — {{online}}/{{total}}', { online, total: members.length })}</h3>
      <input type="search" placeholder={t('groupPage.sidebar.search', 'Chercher')} aria-label={t('groupPage.sidebar.searchAria', 'Chercher un membre')} value={q} onChange={(e) => setQ(e.target.value)} />
      <button type="button" className="qzn-gp-link" onClick={() => setHideOffline((v) => !v)}>{hideOffline ? t('groupPage.sidebar.showOffline', 'Afficher hors-ligne') : t('groupPage.sidebar.hideOffline', 'Masquer hors-ligne')}</button>
      {(Object.keys(sections) as (keyof typeof sections)[]).map((k) =>
        sections[k].length ? (
          <section key={k}>
            <h4>{titles[k]}</h4>
            <ul>
              {sections[k].map((m) => (
                <li key={m.userId}>
                  <button type="button" className="qzn-gp-person" data-testid="gp-sidebar-member" data-user-id={m.userId} onClick={() => openProfile(m.userId)}
                    onContextMenu={(e) => { e.preventDefault(); setMenu({ member: m, x: e.clientX, y: e.clientY }); }}>
                    <MemberAvatar m={m} />
                    <StyledUserName nickname={m.nickname} username={m.pseudo} style={m.usernameStyle} />
                  </button>
                </li>
              ))}
            </ul>
          </section>
        ) : null,
      )}
      {menu && <MemberActionMenu group={group} member={menu.member} at={{ x: menu.x, y: menu.y }} onClose={() => setMenu(null)} onChanged={() => invalidateMembers(group.id)} />}
    </aside>
  );
}

// ---- the page ----------------------------------------------------------------

function useGroupTheme(group: GroupSummary | undefined): CSSProperties | undefined {
  const uiTheme = useSettingsStore((st) => st.theme);
  const palette = useThemeStore((st) => st.paletteTheme);
  const parsed = useMemo(() => {
    if (!group?.isOfficial || !group.themeConfig) return null;
    try {
      const c = JSON.parse(group.themeConfig) as { enabled?: boolean; primary?: string; secondary?: string; slots?: Partial<Slots>; wallpaper?: string };
      return c && c.enabled === true ? c : null;
    } catch {
      return null;
    }
  }, [group?.isOfficial, group?.themeConfig]);
  useEffect(() => {
    if (!parsed) return;
    useThemeStore.getState().actions.setActiveGroupTheme(parsed as never, group?.bannerUrl ?? null);
    return () => useThemeStore.getState().actions.setActiveGroupTheme(null);
  }, [parsed, group?.bannerUrl]);
  if (!parsed || uiTheme === 'daltonien') return undefined;
  const slots = { acid: '#00ff9d', ice: '#57b6ff', hot: '#ff2ec2', gold: '#ffd166', violet: '#a78bfa', ...(parsed.slots ?? {}) } as Slots;
  return groupThemeProperties(safeAccent(parsed.primary), safeAccent(parsed.secondary, '#57b6ff'), slots, palette) as CSSProperties;
}

export function GroupPage() {
  const { t } = useTranslation();
  const activeId = useGroupsStore((st) => st.activeGroupId);
  const group = useGroupsStore((st) => st.groups.find((g) => g.id === st.activeGroupId));
  const game = useActiveGameStore((st) => (activeId ? st.byGroup[activeId] ?? null : null));
  const [tab, setTab] = useState<Tab>('home');
  // The page's reads run again whenever its sections that show them open
  // again, or the groups screen shows again: what the user did in another
  // section (a topic, an event, a channel) and what others did meanwhile
  // (a member who joined) are there when he comes back.
  const [reloadKey, setReloadKey] = useState(0);
  const openedTab = useRef(tab);
  openedTab.current = tab;
  const openTab = useCallback((next: Tab) => {
    if (next !== openedTab.current && PAGE_DATA_TABS.includes(next)) setReloadKey((k) => k + 1);
    setTab(next);
  }, []);
  useShownAgain(() => {
    // Read afresh, not from the members answer of a few seconds ago.
    const id = useGroupsStore.getState().activeGroupId;
    if (id) invalidateMembers(id);
    setReloadKey((k) => k + 1);
  });
  useEffect(() => {
    setTab('home');
    if (activeId) invalidateMembers(activeId);
  }, [activeId]);
  const themeStyle = useGroupTheme(group);
  // The parties' and the tournaments' tabs and blocks come from the slots
  // their areas fill; their chunks load with the page.
  useEffect(() => {
    void preloadSlot('groupTab');
    void preloadSlot('groupHomeBlock');
  }, []);
  if (!activeId || !group) {
    return (
      <section className="qzn-gp qzn-gp-none" data-testid="group-page-empty">
        <EmptyState title={t('groupPage.none', 'Aucun groupe sélectionné')} description={t('groupPage.noneHint', 'Sélectionne un groupe dans la liste à gauche, ou crée-en un nouveau.')} />
      </section>
    );
  }
  return <GroupPageOf key={group.id} group={group} game={game} tab={tab} setTab={openTab} reloadKey={reloadKey} themeStyle={themeStyle} t={t} />;
}

/** Whether the group was deleted while its page is open: the sections' own
 *  calls only say that the caller is no member, so the group's details are
 *  read again at each section opened (the page's reads cover the first). */
function useDeletedSinceOpened(groupId: string, tab: Tab): boolean {
  const [deleted, setDeleted] = useState(false);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    let live = true;
    groupPageApi.about(groupId).then(() => undefined, (e: unknown) => live && isRefusal(e, 'GROUP_NOT_FOUND') && setDeleted(true));
    return () => {
      live = false;
    };
  }, [groupId, tab]);
  return deleted;
}

function DeletedGroup({ group, t }: { group: GroupSummary; t: (k: string, d: string) => string }) {
  return (
    <section className="qzn-gp qzn-gp-none" data-testid="group-page-deleted" data-group-id={group.id}>
      <EmptyState
        title={t('groupPage.deleted', 'Ce groupe a été supprimé.')}
        action={<Button data-testid="group-page-deleted-leave" onClick={() => useGroupsStore.getState().actions.removeGroup(group.id)}>{t('groupPage.deletedLeave', 'Retour à la liste')}</Button>}
      />
    </section>
  );
}

function GroupPageOf({ group, game, tab, setTab, reloadKey, themeStyle, t }: {
  group: GroupSummary; game: string | null; tab: Tab; setTab: (t: Tab) => void; reloadKey: number; themeStyle: CSSProperties | undefined; t: (k: string, d: string) => string;
}) {
  const data = usePageData(group.id, game, reloadKey);
  const deleted = useDeletedSinceOpened(group.id, tab) || data.groupGone;
  // The caller's keys (role defaults and custom roles) shape what the screens offer.
  useEffect(() => {
    groupPageApi.permissions(group.id).then((keys) => useGroupsStore.getState().actions.setPermissions(group.id, keys), () => undefined);
  }, [group.id, reloadKey]);
  const canAdmin = useGroupPermission(group.id, 'manage_guild', false);
  // The group's party flags can switch the tournaments tab off; without an answer it stays.
  const [tournamentsOff, setTournamentsOff] = useState(false);
  useEffect(() => {
    let live = true;
    setTournamentsOff(false);
    groupPageApi.partyFlags(group.id).then((f) => live && setTournamentsOff(f?.tournament !== true), () => undefined);
    return () => {
      live = false;
    };
  }, [group.id, reloadKey]);
  const shownTab: Tab = (tab === 'admin' && !canAdmin) || (tab === 'tournois' && tournamentsOff) ? 'home' : tab;
  const accent = safeAccent(group.themeAccent);
  const banner = group.bannerUrl ? resolveAvatarUrl(group.bannerUrl) : null;
  const headerStyle: CSSProperties = {
    backgroundImage: [banner ? `url(${JSON.stringify(banner)})` : null, `linear-gradient(135deg, ${accent}88, #02040a)`].filter(Boolean).join(', '),
  };
  if (deleted) return <DeletedGroup group={group} t={t} />;
  return (
    <section className="qzn-gp" style={themeStyle} data-testid="group-page" data-group-id={group.id}>
      <header className="qzn-gp-header" style={headerStyle}>
        <GroupIcon name={group.name} icon={group.iconUrl} size="lg" />
        <div>
          <h2 data-testid="gp-name">
            <UserText>{group.name}</UserText>
            {group.isOfficial && <span className="qzn-groups-badge"><ShieldCheck size={12} /> {t('groupPage.official', 'Officiel')}</span>}
            {group.kind === 'game' && <span className="qzn-groups-badge"><Gamepad2 size={12} /> {t('groupPage.game', 'Jeu')}</span>}
          </h2>
          <small>{group.isOfficial ? t('groupPage.ownedByQuenzo', 'Appartient à Qu3nzo') : t('groupPage.quenzoGroup', 'Groupe Qu3nzo')}</small>
        </div>
      </header>
      <Tabs
        ariaLabel={t('groupPage.sections', 'Sections du groupe')}
        value={shownTab}
        onChange={(v) => setTab(v as Tab)}
        items={PAGE_TABS.filter(([value]) => (value !== 'admin' || canAdmin) && (value !== 'tournois' || !tournamentsOff)).map(([value, key, label]) => ({ value, label: t(`groupes.${key}`, label) }))}
      />
      <div className={`qzn-gp-body${['members', 'admin', 'channels'].includes(shownTab) ? '' : ' with-sidebar'}`}>
        <div className="qzn-gp-section" data-tab={shownTab}>
          {shownTab === 'home' && <Home group={group} data={data} onTab={setTab} />}
          {shownTab === 'channels' && <ChannelsTab groupId={group.id} />}
          {shownTab === 'forum' && <ForumTab groupId={group.id} />}
          {shownTab === 'journaux' && <Suspense fallback={<Spinner />}><GroupJournals groupId={group.id} /></Suspense>}
          {shownTab === 'parties' && <Slot name="groupTab" id="parties" props={{ groupId: group.id, manageGuild: canAdmin }} />}
          {shownTab === 'events' && <EventsTab groupId={group.id} />}
          {shownTab === 'matchmaking' && <Slot name="groupTab" id="matchmaking" props={{ groupId: group.id, manageGuild: canAdmin }} />}
          {shownTab === 'tournois' && <Slot name="groupTab" id="tournois" props={{ groupId: group.id, manageGuild: canAdmin }} />}
          {shownTab === 'recruitment' && <RecruitmentTab groupId={group.id} />}
          {shownTab === 'streams' && <StreamsTab groupId={group.id} onOpenChannels={() => setTab('channels')} />}
          {shownTab === 'activity' && <Activity data={data} />}
          {shownTab === 'about' && <About group={group} data={data} />}
          {shownTab === 'members' && <Members group={group} data={data} game={game} />}
          {shownTab === 'admin' && <AdminPanel group={group} />}
        </div>
        {!['members', 'admin', 'channels'].includes(shownTab) && <Sidebar group={group} data={data} />}
      </div>
    </section>
  );
}
