// A user's public face: banner, avatar, names, tier, first badge, place and
// join date, counters, relation buttons and the tabbed sections. One's own
// panel also shows who viewed the profile.
import { useEffect, useMemo, useRef, useState } from 'react';
import Markdown from 'react-markdown';
import { Trans, useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, FlagImage, Spinner, StyledUserName, Tabs, TierChip, resolveAvatarUrl } from '../../shell/kit';
import { cssUrl } from '../../shell/cssUrl';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { useReloadStamp } from '../../shell/usePolling';
import { askConfirmation } from '../../shell/confirm';
import type { FeedPost, FollowEntry, ProfileStats, Story, ViewerList } from '../../generated/social.records';
import { friendsApi, profilesApi } from '../api';
import { groupDirectoryApi } from '../areaCalls';
import { useFriendsStore } from '../stores/friends';
import { useMyGraphStore } from '../stores/graph';
import { minimalProfile, PROFILE_UPDATED, profileFromRow, profileIdOf, useProfilesStore, type Profile } from '../stores/profiles';
import { contentGate, relationFromRow, type Relation } from './gate';
import { BadgeWall, GameAchievements } from './Achievements';
import { PROVIDERS } from './achievements';
import { PostList } from '../posts/PostList';
import { StoryViewer } from '../posts/Stories';
import { toStoryGroup } from '../posts/model';
import { EntityQrDialog } from '../journals/QrCodes';
import './profile.css';
import { formatDate } from '../../shell/i18n/time';

/** The counters as shown: null for a figure not read (yet, or because its
 *  read failed), which reads as a dash, never as 0. */
type Stats = { [K in keyof ProfileStats]: number | null };
const UNREAD: Stats = { posts: null, groups: null, friends: null, followers: null, trust: null };
/** A friend or a follower, as both lists answer them. */
type Person = Pick<FollowEntry, 'user_id' | 'pseudo' | 'avatar_url' | 'username_style'> & { nickname?: string | null };

function useProfile(userId: string, ownId: string | null) {
  const profile = useProfilesStore((s) => s.profilesById[userId]);
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const on = (e: Event) => (e as CustomEvent<{ userId: string }>).detail?.userId === userId && setVersion((v) => v + 1);
    window.addEventListener(PROFILE_UPDATED, on);
    return () => window.removeEventListener(PROFILE_UPDATED, on);
  }, [userId]);
  useEffect(() => {
    const isSelf = userId === ownId;
    const store = useProfilesStore.getState();
    if (isSelf && !store.profilesById[userId]) store.actions.setProfile(minimalProfile(userId, useAuthStore.getState().user?.displayName ?? ''));
    if (!isSelf && !/^\d+$/.test(userId)) return;
    let live = true;
    profilesApi.get(isSelf ? null : Number(userId)).then(
      (row) => {
        if (!live) return;
        const previous = useProfilesStore.getState().profilesById[userId];
        const fresh = profileFromRow(row);
        useProfilesStore.getState().actions.setProfile({ ...(previous ?? {}), ...fresh, ...(isSelf && previous ? { avatarUrl: previous.avatarUrl || fresh.avatarUrl, emoji: previous.emoji } : {}) });
      },
      () => {
        if (live && !useProfilesStore.getState().profilesById[userId]) useProfilesStore.getState().actions.setProfile(minimalProfile(userId, ''));
      },
    );
    return () => {
      live = false;
    };
  }, [userId, ownId, version]);
  return profile;
}

/** How many posts the author list reads at most: a full list counts as "200+". */
export const AUTHOR_LIST_LIMIT = 200;

function Counters({ stats, isSelf, failure }: { stats: Stats; isSelf: boolean; failure: string | null }) {
  const { t } = useTranslation();
  const figure = (n: number | null, shown: (n: number) => string = String) => (n === null ? '—' : shown(n));
  const items: [string, string][] = [
    ['Posts', figure(stats.posts, (n) => (n >= AUTHOR_LIST_LIMIT ? `${AUTHOR_LIST_LIMIT}+` : String(n)))],
    ['Groupes', figure(stats.groups)],
    ['Amis', figure(stats.friends)],
    ['Followers', figure(stats.followers)],
    ['Trust', figure(stats.trust, (n) => `${n}/100`)],
  ];
  return (
    <>
      <dl className="qzn-profile-counters" data-testid="profile-counters" data-self={isSelf}>
        {items.map(([label, value]) => (
          <div key={label}><dt>{t(`profilePanel.counters.${label.toLowerCase()}`, label)}</dt><dd data-counter={label.toLowerCase()}>{value}</dd></div>
        ))}
      </dl>
      {failure && <p className="qzn-profile-muted" role="alert" data-testid="profile-counters-failure">{t('profilePanel.countersUnavailable', 'Compteurs indisponibles : {{reason}}', { reason: failure })}</p>}
    </>
  );
}

function ProfileViews({ userId }: { userId: number }) {
  const { t } = useTranslation();
  const [data, setData] = useState<ViewerList | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    let live = true;
    profilesApi.viewers(userId).then(
      (v) => live && setData(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [userId]);
  if (!data) return null;
  return (
    <section className="qzn-profile-card" data-testid="profile-views">
      <header>
        <h3>{t('profilePanel.views.title', 'Vues du profil')}</h3>
        <strong data-testid="profile-views-count">{data.count}</strong>
        <button type="button" className="qzn-link" aria-expanded={open} onClick={() => setOpen(!open)}>{open ? t('profilePanel.views.hide', 'Masquer') : t('profilePanel.views.show', 'Voir')}</button>
      </header>
      {open && (!data.can_see_viewers ? (
        <p><Trans i18nKey="profilePanel.contributorViews" defaults="Passe <accent>contributeur</accent> pour voir qui a consulté ton profil." components={{ accent: <span className="qzn-accent" /> }} /></p>
      ) : data.viewers.length === 0 ? (
        <p>{t('profilePanel.views.none', "Personne pour l'instant.")}</p>
      ) : (
        <ul className="qzn-profile-viewers">
          {data.viewers.map((v) => (
            <li key={v.user_id} data-testid="profile-viewer">
              <button type="button" onClick={() => useProfilesStore.getState().actions.openModal(String(v.user_id))}>
                <Avatar src={resolveAvatarUrl(v.avatar_url)} name={v.username} size="sm" />
                <span>{v.username}</span>
                <TierChip tier={v.tier} showLabel={false} />
              </button>
            </li>
          ))}
        </ul>
      ))}
    </section>
  );
}

function RelationButtons({ userId, name, relation, reload }: { userId: number; name: string; relation: Relation | null; reload: () => void }) {
  const { t } = useTranslation();
  const busy = useRef(false);
  const run = async (action: () => Promise<unknown>) => {
    if (busy.current) return;
    busy.current = true;
    try {
      await action();
    } catch (e) {
      showToast({ variant: 'danger', title: t('profilePanel.refused', 'Action refusée'), description: errorText(e) || t('profilePanel.retry', 'Réessaie'), durationMs: 3000 });
    } finally {
      busy.current = false;
      reload();
      // The friends area and the follow graph show the same relation.
      void useFriendsStore.getState().actions.hydrateFromBackend();
      void useMyGraphStore.getState().actions.hydrate();
    }
  };
  const id = String(userId);
  const status = relation?.friendStatus ?? 'none';
  return (
    <div className="qzn-profile-actions" data-testid="relation-buttons">
      {status === 'none' && <Button size="sm" onClick={() => run(() => friendsApi.sendRequest(id))}>{t('profilePanel.relation.add', 'Ajouter en ami')}</Button>}
      {status === 'pending_out' && <Button size="sm" variant="secondary" onClick={() => run(() => friendsApi.decline(id))}>{t('profilePanel.relation.cancelRequest', 'Annuler demande')}</Button>}
      {status === 'pending_in' && (
        <>
          <Button size="sm" onClick={() => run(() => friendsApi.accept(id))}>{t('profilePanel.relation.accept', 'Accepter')}</Button>
          <Button size="sm" variant="secondary" onClick={() => run(() => friendsApi.decline(id))}>{t('profilePanel.relation.decline', 'Refuser')}</Button>
        </>
      )}
      {status === 'accepted' && <Button size="sm" variant="secondary" title={t('profilePanel.relation.removeHint', 'Cliquer pour retirer')} onClick={() => run(() => friendsApi.remove(id))}>{t('profilePanel.relation.friends', 'Amis ✓')}</Button>}
      {relation?.isFollowing ? (
        <Button size="sm" variant="secondary" title={t('profilePanel.relation.unfollowHint', 'Cliquer pour ne plus suivre')} onClick={() => run(() => profilesApi.unfollow(userId))}>{t('profilePanel.relation.following', 'Suivi')}</Button>
      ) : (
        <Button size="sm" variant="secondary" onClick={() => run(() => profilesApi.follow(userId))}>{t('profilePanel.relation.follow', 'Suivre')}</Button>
      )}
      {status === 'blocked' ? (
        <Button size="sm" variant="ghost" onClick={() => run(() => friendsApi.unblock(id))}>{t('profilePanel.relation.unblock', 'Débloquer')}</Button>
      ) : (
        <Button size="sm" variant="ghost" onClick={() => run(async () => { if (await askConfirmation(t('profilePanel.relation.blockConfirm', 'Bloquer {{name}} ?', { name }), { title: t('profilePanel.relation.block', 'Bloquer'), kind: 'warning' })) await friendsApi.block(id); })}>{t('profilePanel.relation.block', 'Bloquer')}</Button>
      )}
    </div>
  );
}

type Section = 'posts' | 'media' | 'stories' | 'groups' | 'friends' | 'followers' | 'achievements';
const GROUP_FILTERS = [['all', 'Tous'], ['gaming', 'Gaming'], ['community', 'Communauté'], ['association', 'Association'], ['sport', 'Sport'], ['league', 'Ligue']] as const;

function Listing<T>({ load, empty, render }: { load: () => Promise<T[]>; empty: [string, string]; render: (items: T[]) => React.ReactNode }) {
  const { t } = useTranslation();
  const [state, setState] = useState<{ items: T[] } | { error: string } | null>(null);
  // A list that failed while the client or its database was out of reach
  // loads again as soon as calls answer again.
  const stamp = useReloadStamp(!!state && 'error' in state);
  useEffect(() => {
    let live = true;
    load().then((items) => live && setState({ items }), (e) => live && setState({ error: errorText(e) }));
    return () => {
      live = false;
    };
    // The loader is chosen by the section and the user, which key this component.
  }, [stamp]);
  if (!state) return <Spinner />;
  if ('error' in state) return <EmptyState title={t('profilePanel.unavailable', 'Indisponible')} description={state.error} />;
  if (!state.items.length) return <EmptyState title={empty[0]} description={empty[1]} />;
  return <>{render(state.items)}</>;
}

function PeopleList({ items }: { items: Person[] }) {
  const [page, setPage] = useState(0);
  const size = 20;
  const shown = items.slice(page * size, page * size + size);
  return (
    <>
      <ul className="qzn-profile-people">
        {shown.map((p) => (
          <li key={p.user_id}>
            <button type="button" onClick={() => useProfilesStore.getState().actions.openModal(p.user_id)}>
              <Avatar src={resolveAvatarUrl(p.avatar_url)} name={p.pseudo} size="sm" />
              <StyledUserName nickname={p.nickname ?? null} username={p.pseudo} style={p.username_style} />
            </button>
          </li>
        ))}
      </ul>
      {items.length > size && (
        <div className="qzn-profile-pager">
          <Button size="sm" variant="ghost" disabled={page === 0} onClick={() => setPage(page - 1)}>‹</Button>
          <span>{page + 1} / {Math.ceil(items.length / size)}</span>
          <Button size="sm" variant="ghost" disabled={(page + 1) * size >= items.length} onClick={() => setPage(page + 1)}>›</Button>
        </div>
      )}
    </>
  );
}

function mediaOf(posts: FeedPost[]): string[] {
  const out: string[] = [];
  for (const p of posts) {
    if (p.media_url && ['image', 'photo', 'collage', 'video'].includes(p.media_type)) out.push(p.media_url);
    // The gallery is stored as the JSON text of its items.
    if (p.gallery_json !== null) {
      try {
        const items = JSON.parse(p.gallery_json);
        if (Array.isArray(items)) for (const it of items) if (typeof it?.url === 'string') out.push(it.url);
      } catch {
        // A gallery that does not parse shows nothing.
      }
    }
    if (p.article_cover_url) out.push(p.article_cover_url);
  }
  return out;
}

function ProfileStories({ userId, stories }: { userId: number; stories: Story[] }) {
  const [open, setOpen] = useState(false);
  const [group, setGroup] = useState<ReturnType<typeof toStoryGroup>>(null);
  const show = async () => {
    const g = toStoryGroup(await profilesApi.stories(userId).catch(() => null));
    if (g && g.stories.length) {
      setGroup(g);
      setOpen(true);
    }
  };
  return (
    <>
      <ul className="qzn-profile-posts">{stories.map((st) => <li key={st.id}><button type="button" className="qzn-link" data-testid="profile-story" onClick={() => void show()}>{st.content ?? st.media_type} · active 24h</button></li>)}</ul>
      {open && group && <StoryViewer groups={[group]} start={0} onClose={() => setOpen(false)} />}
    </>
  );
}

function Sections({ profile, isSelf, hasStories, onPostCount }: { profile: Profile; isSelf: boolean; hasStories: boolean; onPostCount(n: number): void }) {
  const { t } = useTranslation();
  const [section, setSection] = useState<Section>('posts');
  const [groupFilter, setGroupFilter] = useState<string>('all');
  const id = Number(profileIdOf(profile.userId));
  const name = profile.nickname || profile.pseudo;
  const items = [
    { value: 'posts', label: t('profilePanel.tabs.posts', 'Posts') }, { value: 'media', label: t('profilePanel.tabs.media', 'Médias') },
    ...(hasStories ? [{ value: 'stories', label: t('profilePanel.tabs.stories', 'Stories') }] : []),
    { value: 'groups', label: t('profilePanel.tabs.groups', 'Groupes') }, { value: 'friends', label: t('profilePanel.tabs.friends', 'Amis') }, { value: 'followers', label: t('profilePanel.tabs.followers', 'Followers') }, { value: 'achievements', label: t('profilePanel.tabs.achievements', 'Achievements') },
  ];
  return (
    <div className="qzn-profile-sections">
      <Tabs items={items} value={section} onChange={(v) => setSection(v as Section)} ariaLabel={t('profilePanel.tabs.aria', 'Sections du profil')} />
      <div className="qzn-profile-section" key={`${section}-${id}`} data-section={section}>
        {section === 'posts' && <PostList load={() => profilesApi.posts(id)} onCount={onPostCount} empty={[t('profilePanel.empty.posts', 'Aucun post'), t('profilePanel.empty.postsText', "{{name}} n'a encore rien publié.", { name })]} />}
        {section === 'media' && (
          <Listing load={async () => mediaOf(await profilesApi.posts(id)).map((url) => ({ url }))} empty={[t('profilePanel.empty.media', 'Aucun média'), t('profilePanel.empty.mediaText', "{{name}} n'a encore partagé aucune photo ni vidéo.", { name })]} render={(media) => (
            <div className="qzn-profile-media">{media.map((m) => <a key={m.url} href={m.url} target="_blank" rel="noreferrer"><img src={m.url} alt="" loading="lazy" /></a>)}</div>
          )} />
        )}
        {section === 'stories' && (
          <Listing load={async () => (await profilesApi.stories(id))?.stories ?? []} empty={[t('profilePanel.empty.stories', 'Aucune story'), t('profilePanel.empty.storiesText', "{{name}} n'a aucune story active pour le moment.", { name })]} render={(stories) => <ProfileStories userId={id} stories={stories} />} />
        )}
        {section === 'groups' && (
          <>
            <div className="qzn-chips" role="group" aria-label={t('profilePanel.groupFilter.aria', 'Type de groupe')}>
              {GROUP_FILTERS.map(([v, label]) => <button key={v} type="button" aria-pressed={groupFilter === v} onClick={() => setGroupFilter(v)}>{t(`profilePanel.groupFilter.${v}`, label)}</button>)}
            </div>
            <Listing load={() => groupDirectoryApi.ofUser(id)} empty={[t('profilePanel.empty.groups', 'Aucun groupe'), t('profilePanel.empty.groupsText', "Cet utilisateur n'est membre d'aucun groupe pour le moment.")]} render={(groups) => (
              <ul className="qzn-profile-people">{groups.filter((g) => groupFilter === 'all' || g.group_type === groupFilter).map((g) => (
                <li key={g.id}>{g.name}{g.kind === 'game' && <span className="qzn-chip" title={t('profilePanel.autoGroupHint', 'Groupe auto-créé à la détection du jeu')}>{t('profilePanel.autoChip', 'Auto')}</span>}</li>
              ))}</ul>
            )} />
          </>
        )}
        {section === 'friends' && <Listing load={() => profilesApi.friends(id)} empty={[t('profilePanel.empty.friends', 'Aucun ami'), t('profilePanel.empty.friendsText', "{{name}} n'a pas encore d'amis sur Qu3nzo.", { name })]} render={(p) => <PeopleList items={p} />} />}
        {section === 'followers' && <Listing load={() => profilesApi.followers(id)} empty={[t('profilePanel.empty.followers', 'Aucun follower'), t('profilePanel.empty.followersText', "{{name}} n'a pas encore d'abonnés sur Qu3nzo.", { name })]} render={(p) => <PeopleList items={p} />} />}
        {section === 'achievements' && (
          <div className="qzn-profile-achievements">
            <h3>{t('profilePanel.badgesTitle', 'Badges Qu3nzo')}</h3>
            <BadgeWall badges={Array.isArray(profile.badges) ? (profile.badges as { kind: string; earnedAt: number }[]) : []} />
            <h3>{t('profilePanel.gameAchievementsTitle', 'Succès par jeu')}</h3>
            <GameAchievements userId={profile.userId} providers={isSelf ? (profile.games as { provider: string }[]).map((g) => g.provider) : []} />
          </div>
        )}
      </div>
    </div>
  );
}

export function ProfilePanel({ userId: asked }: { userId?: string | null }) {
  const { t } = useTranslation();
  const ownId = useAuthStore((s) => s.user?.id ?? null);
  const userId = profileIdOf(asked ?? ownId ?? '');
  const isSelf = userId === ownId;
  const profile = useProfile(userId, ownId);
  const [stats, setStats] = useState<ProfileStats | null>(null);
  const [statsFailure, setStatsFailure] = useState<string | null>(null);
  const [relation, setRelation] = useState<Relation | null>(null);
  const [relationStamp, setRelationStamp] = useState(0);
  const [qrOpen, setQrOpen] = useState(false);
  const [hasStories, setHasStories] = useState(false);
  // The posts figure counts what the Posts section lists (the author's posts
  // outside channels that this viewer may see), not every row he wrote.
  const [listedPosts, setListedPosts] = useState<number | null>(null);
  const numeric = /^\d+$/.test(userId) ? Number(userId) : null;

  // Another user's profile counts one view each time it opens, never on a reload.
  useEffect(() => {
    if (numeric === null) return;
    setStats(null);
    setStatsFailure(null);
    setListedPosts(null);
    setHasStories(false);
    if (!isSelf) profilesApi.logView(numeric).catch(() => undefined);
  }, [numeric, isSelf]);

  // The counters, the stories ring and one's own gaming accounts; what could
  // not be read while the client or its database was out of reach is read
  // again as soon as calls answer again.
  const [readFailed, setReadFailed] = useState(false);
  const readStamp = useReloadStamp(readFailed);
  useEffect(() => {
    if (numeric === null) return;
    let live = true;
    setReadFailed(false);
    const failed = () => live && setReadFailed(true);
    // -1: the list could not be read, the stored figure stands.
    profilesApi.posts(numeric).then((v) => live && setListedPosts(v.length), () => {
      if (live) setListedPosts((n) => (n === null || n < 0 ? -1 : n));
      failed();
    });
    profilesApi.stats(numeric).then(
      (v) => {
        if (!live) return;
        setStats(v);
        setStatsFailure(null);
      },
      (e) => {
        if (live) setStatsFailure(errorText(e));
        failed();
      },
    );
    profilesApi.stories(numeric).then((g) => live && setHasStories((g?.stories.length ?? 0) > 0), failed);
    if (isSelf) {
      profilesApi.games().then((games) => {
        if (live) useProfilesStore.getState().actions.updateProfile(userId, { games });
      }, failed);
    }
    return () => {
      live = false;
    };
  }, [numeric, isSelf, userId, readStamp]);

  useEffect(() => {
    if (numeric === null || isSelf) return;
    let live = true;
    profilesApi.relation(numeric).then((r) => live && setRelation(relationFromRow(r)), () => live && setRelation(null));
    return () => {
      live = false;
    };
  }, [numeric, isSelf, relationStamp]);

  const shown = useMemo((): Stats => {
    const read = stats ?? UNREAD;
    return { ...read, posts: listedPosts === null ? null : listedPosts < 0 ? read.posts : listedPosts, followers: relation ? relation.followersCount : read.followers };
  }, [stats, listedPosts, relation]);
  if (!profile) return <div className="qzn-center-fill"><Spinner size={24} /></div>;
  const name = profile.nickname || profile.pseudo;
  const gate = contentGate(isSelf, relation, name);
  const firstBadge = Array.isArray(profile.badges) && profile.badges.length ? (profile.badges[0] as { kind: string }) : null;
  const joined = profile.joinedAt ? formatDate(profile.joinedAt, { day: 'numeric', month: 'long', year: 'numeric' }) : '';
  const hue = typeof profile.accentHue === 'number' ? profile.accentHue : 25;
  const banner = profile.bannerUrl ? { backgroundImage: cssUrl(profile.bannerUrl) } : { backgroundImage: `linear-gradient(135deg, oklch(38% 0.12 ${hue}), oklch(28% 0.10 ${(hue + 40) % 360}))` };
  return (
    <article className="qzn-profile-panel" data-testid="profile-panel" data-user-id={userId} data-self={isSelf}>
      <div className="qzn-profile-banner" style={banner} />
      <header className="qzn-profile-head">
        <span className={hasStories ? 'qzn-story-ring' : undefined}>
          {profile.emoji ? <span className="qzn-profile-emoji" aria-hidden>{profile.emoji}</span> : <Avatar src={resolveAvatarUrl(profile.avatarUrl || null)} name={name} size="xl" />}
        </span>
        <div className="qzn-profile-names">
          <h2 data-testid="profile-name"><StyledUserName nickname={profile.nickname} username={profile.pseudo} style={typeof profile.usernameStyle === 'string' ? profile.usernameStyle : null} /></h2>
          <div className="qzn-profile-line">
            <TierChip tier={typeof profile.tier === 'string' ? profile.tier : 'normal'} />
            {firstBadge && <span className="qzn-chip">{firstBadge.kind}</span>}
          </div>
          <div className="qzn-profile-muted"><bdi>@{profile.pseudo}</bdi></div>
          <div className="qzn-profile-muted" data-testid="profile-place">
            {(profile.city || profile.country) && <><FlagImage country={profile.country || null} size={14} /> {[profile.city, profile.country].filter(Boolean).join(', ')} · </>}
            {joined && <>{t('profilePanel.joined', 'Inscrit le {{date}}', { date: joined })}</>}
          </div>
        </div>
        {isSelf ? (
          <span className="qzn-profile-own-actions">
            <Button size="sm" variant="secondary" onClick={() => useNavigationStore.getState().actions.openSettings()}>{t('profilePanel.edit', 'Modifier')}</Button>
            <Button size="sm" variant="ghost" onClick={() => setQrOpen(true)} data-testid="profile-qr">{t('profilePanel.qr', 'QR')}</Button>
            <EntityQrDialog open={qrOpen} onClose={() => setQrOpen(false)} entityType="profile" entityId={userId} title={name} />
          </span>
        ) : numeric !== null ? (
          <RelationButtons userId={numeric} name={name} relation={relation} reload={() => setRelationStamp((s) => s + 1)} />
        ) : null}
      </header>
      <Counters stats={shown} isSelf={isSelf} failure={statsFailure} />
      {isSelf && numeric !== null && <ProfileViews userId={numeric} />}
      {isSelf && (
        <section className="qzn-profile-card" data-testid="profile-about">
          <h3>{t('profilePanel.about', 'À propos')}</h3>
          {profile.bio ? <div className="qzn-profile-bio" data-testid="profile-bio"><Markdown skipHtml>{profile.bio}</Markdown></div> : <p className="qzn-profile-muted">{t('profilePanel.noBio', 'Aucune bio renseignée.')}</p>}
          <h3>{t('profilePanel.gamingAccounts', 'Comptes gaming')}</h3>
          <ul className="qzn-profile-games">
            {(profile.games as { provider: string; handle: string }[]).map((g) => {
              const p = PROVIDERS.find((x) => x.id === g.provider);
              return <li key={g.provider}><span className="qzn-provider" style={{ background: p?.colour }}>{p?.abbr ?? g.provider}</span> {g.handle}</li>;
            })}
          </ul>
        </section>
      )}
      {!isSelf && profile.bio && <div className="qzn-profile-bio" data-testid="profile-bio"><Markdown skipHtml>{profile.bio}</Markdown></div>}
      {gate ? <EmptyState title={gate.title} description={gate.message} /> : <Sections profile={profile} isSelf={isSelf} hasStories={hasStories} onPostCount={setListedPosts} />}
    </article>
  );
}

export default ProfilePanel;
