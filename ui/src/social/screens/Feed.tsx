// The social stream: five tabs of posts with discovery cards between them,
// the stories rail, the reels, and the dialogs that act on a post.
import type { GroupParty } from '../../generated/parties.records';
import type { PlaceGroup, PlaceParty, PlacePlayer } from '../../generated/social.records';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, RefreshCw } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, EmptyState, Skeleton, StyledUserName, resolveAvatarUrl, resolveGroupIconUrl } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { countryCode } from '../../shell/kit/display';
import { useGeoscopeStore } from '../../shell/geoscope';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { preloadSlot, Slot } from '../../shell/slots';
import { usePolling } from '../../shell/usePolling';
import * as cache from '../../shell/swrCache';
import { useIsStaff } from '../../accounts';
import { friendsApi, placesApi, postsApi } from '../api';
import { activePartiesApi } from '../areaCalls';
import { openGroup, ownGroups } from '../stores/ownGroups';
import { JournalReader } from '../journals/JournalReader';
import { journalActions, useJournalStore } from '../journals/store';
import { useComposerStore } from '../stores/composer';
import { useDmStore } from '../stores/dm';
import { useMatchedCitiesStore } from '../stores/matchedCities';
import { useProfilesStore } from '../stores/profiles';
import { usePostActions } from '../posts/actions';
import { dateMs, FILTERS, followingPosts, interleave, interleaveCities, mergePosts, toggleFilter, toPosts, trends, visiblePosts, compactK, type Filter, type Post, type Row } from '../posts/model';
import { PostCard } from '../posts/PostCard';
import { PostViewer } from '../posts/PostViewer';
import { Reels } from '../posts/Reels';
import { RepostDialog } from '../posts/RepostDialog';
import { StoriesRail, StoryCreator, StoryViewer } from '../posts/Stories';
import type { StoryGroup } from '../posts/model';
import '../posts/posts.css';
import { formatDate } from '../../shell/i18n/time';

type Tab = 'foryou' | 'following' | 'local' | 'articles' | 'reels';
const TABS: Tab[] = ['foryou', 'following', 'local', 'articles', 'reels'];
/** A player card: a player of the city, or a friend (who is marked so). */
type PlayerRow = PlacePlayer & { is_friend?: boolean };
// The active parties are the decoded list, read from the cache the party
// browser shares until the first answer.
type Card =
  | { type: 'group'; key: string; row: PlaceGroup }
  | { type: 'player'; key: string; row: PlayerRow }
  | { type: 'party'; key: string; row: PlaceParty }
  | { type: 'activeparty'; key: string; row: GroupParty };
type Load = 'foryou' | 'following' | 'local';
const s = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const SCROLL_KEY = 'qu3nzo.feed.scroll';

declare module '../../shell/slots' {
  interface SlotProps {
    /** The card of an active party between the feed's posts. */
    feedPartyCard: { party: GroupParty };
  }
}

async function cityCards(cities: { city: string; country: string | null }[]): Promise<Card[]> {
  const seen = new Set<string>();
  const unique = cities.filter((c) => {
    const k = `${c.city.toLowerCase()}|${(c.country ?? '').toLowerCase()}`;
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
  const safe = <T,>(p: Promise<T[]>) => p.catch((): T[] => []);
  const per = await Promise.all(unique.map(async (c) => {
    const [groups, players, parties] = await Promise.all([safe(placesApi.cityGroups(c.city, c.country, 3)), safe(placesApi.cityPlayers(c.city, 3)), safe(placesApi.cityParties(c.city, c.country, 3))]);
    return {
      groups: groups.map((row): Card => ({ type: 'group', key: row.id, row })),
      players: players.map((row): Card => ({ type: 'player', key: String(row.user_id), row })),
      parties: parties.map((row): Card => ({ type: 'party', key: String(row.id), row })),
    };
  }));
  return interleaveCities(per);
}

function DiscoveryCard({ card }: { card: Card }) {
  const nav = useNavigationStore((st) => st.actions);
  const { t } = useTranslation();
  if (card.type === 'group') {
    const r = card.row;
    const accent = r.theme_accent && /^#[0-9a-f]{3,8}$/i.test(r.theme_accent) ? r.theme_accent : undefined;
    const icon = r.icon ?? '';
    return (
      <button type="button" className="qzn-feed-card" data-card="group" style={{ borderColor: accent }} onClick={() => openGroup(r.id)}>
        {icon && Array.from(icon).length <= 4 ? <span className="qzn-feed-card-icon">{icon}</span> : <Avatar src={resolveGroupIconUrl(icon)} name={r.name} size="md" />}
        <span><strong>{r.name}</strong><small>{t('feedCards.members', '{{count}} membres', { count: r.member_count })} · {r.city || r.country}</small></span><b>{t('feedCards.join', 'Rejoindre')}</b>
      </button>
    );
  }
  if (card.type === 'player') {
    const r = card.row;
    const online = r.status !== 'offline' && r.status !== '';
    const friend = r.is_friend === true;
    const tier = r.tier || 'normal';
    const userId = String(r.user_id);
    return (
      <div className="qzn-feed-card" data-card="player">
        <button type="button" onClick={() => useProfilesStore.getState().actions.openModal(userId)}>
          <Avatar src={resolveAvatarUrl(r.avatar_url || null)} name={r.username} size="md" status={online ? 'online' : 'offline'} />
          <span><StyledUserName nickname={r.nickname || null} username={r.username} style={r.username_style || null} /><small>{friend ? (online ? t('feedCards.friendOnline', 'Ami · en ligne') : t('feedCards.friend', 'Ami')) : online ? t('feedCards.playerOnline', 'Joueur · {{tier}} · en ligne', { tier }) : t('feedCards.player', 'Joueur · {{tier}}', { tier })}</small></span>
        </button>
        {friend ? <b role="button" tabIndex={0} onClick={() => { useDmStore.getState().actions.setActive(userId); nav.setNavTab('amis'); }}>{t('feedCards.message', 'Message')}</b>
          : <b role="button" tabIndex={0} onClick={() => void placesApi.followPlayer(r.user_id).catch(() => undefined)}>{t('feedCards.follow', 'Suivre')}</b>}
      </div>
    );
  }
  if (card.type === 'party') {
    const r = card.row;
    return (
      <button type="button" className="qzn-feed-card" data-card="party" onClick={() => nav.setScope('globe')}>
        <span><strong>{r.name}</strong><small>{r.game} · {r.city || r.country} · {t('feedCards.maxPlayers', '{{max}} joueurs max', { max: String(r.max_players) })}</small></span><b>{t('feedCards.join', 'Rejoindre')}</b>
      </button>
    );
  }
  // An active party's card is the parties area's.
  return <Slot name="feedPartyCard" id="activeparty" props={{ party: card.row }} />;
}

function JournalCard({ j, onOpen }: { j: Row; onOpen: () => void }) {
  const cover = s(j.coverUrl);
  const accent = s((j.coverDesign as Row | undefined)?.accentColor) || '#22d3ee';
  const when = dateMs(s(j.publishedAt) || s(j.updatedAt));
  const { t } = useTranslation();
  return (
    <article className="qzn-journal-card" data-card="journal" onClick={onOpen} role="button" tabIndex={0} onKeyDown={(e) => e.key === 'Enter' && onOpen()}>
      <div className="qzn-journal-cover" style={cover && /^https?:\/\//.test(cover) ? { backgroundImage: `url("${cover.replace(/"/g, '%22')}")` } : { background: `linear-gradient(135deg, ${accent}, transparent)` }}><b>{t('feedCards.journal', 'Journal')}</b></div>
      <h3>{s(j.title)}</h3><p>{s(j.summary)}</p>
      <small>{t('feedCards.by', 'par {{author}}', { author: s(j.authorPseudo) })}{when ? ` · ${formatDate(when, { day: 'numeric', month: 'short', year: 'numeric' })}` : ''}{s(j.city) ? ` · ${s(j.city)}` : ''}</small>
    </article>
  );
}

export function Feed() {
  const { t } = useTranslation();
  const token = useAuthStore((st) => st.token);
  const hydrated = useAuthStore((st) => st.hydrated);
  const me = useAuthStore((st) => st.user?.id ?? null);
  const geo = useGeoscopeStore();
  const matched = useMatchedCitiesStore((st) => st.matched);
  const published = useComposerStore((st) => st.publishedTick);
  const openCreator = useComposerStore((st) => st.actions.openCreator);
  const pendingTab = useNavigationStore((st) => st.pendingFeedTab);
  const nav = useNavigationStore((st) => st.actions);
  const staff = useIsStaff();
  const [tab, setTab] = useState<Tab>('foryou');
  const [posts, setPostsState] = useState<Post[]>([]);
  const [cards, setCards] = useState<Card[]>([]);
  const [parties, setParties] = useState<GroupParty[]>(() => (token ? (cache.read<GroupParty[]>(`parties:global:${token}`) ?? []) : []));
  const storedJournals = useJournalStore((st) => st.entries);
  // The published entries of the journal store, with their times as text like the other feed items.
  const journalEntries = useMemo(
    () => storedJournals.filter((e) => e.status === 'published').map((e) => ({ ...e, publishedAt: e.publishedAt ? new Date(e.publishedAt).toISOString() : '', updatedAt: new Date(e.updatedAt).toISOString() }) as unknown as Row),
    [storedJournals],
  );
  const [readingJournal, setReadingJournal] = useState<string | null>(null);
  const [filters, setFilters] = useState<Set<Filter>>(() => new Set(FILTERS));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [viewer, setViewer] = useState<Post | null>(null);
  const [reposting, setReposting] = useState<Post | null>(null);
  const [stories, setStories] = useState<{ groups: StoryGroup[]; start: number } | null>(null);
  const [creatingStory, setCreatingStory] = useState(false);
  const [storyTick, setStoryTick] = useState(0);
  const [hashtag, setHashtag] = useState('');
  const generation = useRef(0);
  // Whether the list on show is a failure: the next poll that succeeds puts
  // the posts back in its place (a database that came back, say).
  const failed = useRef(false);
  const restored = useRef(false);
  const list = useRef<HTMLDivElement>(null);
  const matchedNames = useMemo(() => matched.map((m) => m.name), [matched]);
  const setPosts = useCallback((u: (p: Post[]) => Post[]) => setPostsState(u), []);

  const load = useCallback(async (kind: Load, silent: boolean) => {
    const gen = silent ? generation.current : ++generation.current;
    if (!silent) {
      setLoading(true);
      setError(null);
    }
    const current = () => gen === generation.current;
    try {
      let fresh: Post[] = [];
      let fresh_cards: Card[] = [];
      if (kind === 'foryou') {
        const discovery = cityCards(matched.map((m) => ({ city: m.name, country: null })));
        let answered: Post[] = [];
        if (token) answered = await postsApi.forYou(matchedNames).then(toPosts, () => []);
        fresh = answered.length ? answered : toPosts(await postsApi.feed({ city: null, country: null }));
        fresh_cards = await discovery;
      } else if (kind === 'following') {
        if (token) {
          const [followed, perCity, friends] = await Promise.all([
            postsApi.following().then(toPosts, () => []),
            Promise.all(matchedNames.map((c) => postsApi.feed({ city: c, country: null }, 30).then(toPosts, () => []))),
            friendsApi.list('friends_list').catch(() => []),
          ]);
          fresh = followingPosts(followed, perCity);
          fresh_cards = friends.slice(0, 12).map((f) => {
            const id = Number.parseInt(f.user_id, 10);
            const row: PlayerRow = {
              user_id: Number.isFinite(id) ? id : 0, username: f.pseudo, nickname: f.nickname, avatar_url: f.avatar_url, banner_url: null, username_style: null, tier: 'normal',
              status: 'offline', last_city: null, is_friend: true,
            };
            return { type: 'player' as const, key: f.user_id, row };
          });
        }
      } else {
        const city = geo.kind === 'city' ? geo.city : null;
        const country = geo.country ?? null;
        const discovery = city ? cityCards([{ city, country }]) : Promise.resolve([] as Card[]);
        fresh = toPosts(await postsApi.feed({ city, country, countryIso: countryCode(country) }));
        fresh_cards = await discovery;
      }
      if (!current()) return;
      if (silent && !failed.current) setPostsState((cur) => mergePosts(cur, fresh));
      else {
        failed.current = false;
        setError(null);
        setPostsState(fresh);
        setCards(fresh_cards);
      }
    } catch (e) {
      if (!current() || silent) return;
      failed.current = true;
      setError(errorText(e) || t(kind === 'foryou' ? 'feed.errForyou' : kind === 'following' ? 'feed.errFollowing' : 'feed.errLocal'));
      setPostsState([]);
      setCards([]);
    } finally {
      if (!silent && current()) setLoading(false);
    }
  }, [token, matched, matchedNames, geo.kind, geo.city, geo.country, t]);

  const loadKind: Load | null = tab === 'following' ? 'following' : tab === 'local' ? (geo.kind === 'world' ? null : 'local') : 'foryou';
  const reload = useCallback(() => {
    if (loadKind) void load(loadKind, false);
  }, [load, loadKind]);

  useEffect(() => {
    if (!pendingTab) return;
    if (TABS.includes(pendingTab.tab as Tab)) setTab(pendingTab.tab as Tab);
    nav.consumeFeedTab();
  }, [pendingTab, nav]);
  useEffect(() => {
    restored.current = false;
    if (loadKind) void load(loadKind, false);
    else {
      ++generation.current;
      failed.current = false;
      setPostsState([]);
      setCards([]);
      setLoading(false);
      setError(null);
    }
    // Reloads on a tab, scope, session or publication change.
  }, [tab, geo.kind, geo.city, geo.country, published, token]);
  usePolling(() => (loadKind ? load(loadKind, true) : undefined), 6000, loadKind !== null);

  // The parties area's cards load with the feed, not when the first one shows.
  useEffect(() => void preloadSlot('feedPartyCard'), []);
  const partyPoll = tab === 'foryou' || tab === 'following' || tab === 'local';
  const loadParties = useCallback(async () => {
    const tk = useAuthStore.getState().token;
    if (!tk) return setParties([]);
    try {
      const v = await activePartiesApi.list();
      cache.write(`parties:global:${tk}`, v);
      setParties(v);
    } catch (e) {
      console.warn('[Riror] parties_global_list FAILED:', e);
      setParties([]);
    }
  }, []);
  useEffect(() => {
    if (!token) setParties([]);
    else if (hydrated && partyPoll) void loadParties();
  }, [tab, token, hydrated, partyPoll, loadParties]);
  usePolling(loadParties, 6000, hydrated && !!token && partyPoll);

  useEffect(() => {
    if (tab === 'articles' && token) void journalActions().hydrateFromBDD().catch(() => undefined);
  }, [tab, token]);

  const actions = usePostActions(setPosts, reload);
  const shown = useMemo(() => visiblePosts(tab, posts, filters), [tab, posts, filters]);
  const allCards = useMemo(() => {
    if (tab === 'articles' || tab === 'reels') return cards;
    const scoped = parties.filter((p) => tab !== 'local' || (geo.kind === 'city' ? (p.location_city ?? '').toLowerCase() === (geo.city ?? '').toLowerCase() : (p.location_country ?? '') === geo.country));
    const all: Card[] = [...cards, ...scoped.map((row) => ({ type: 'activeparty' as const, key: String(row.id), row }))];
    return all.filter((c) => (c.type === 'group' ? filters.has('groups') : c.type === 'player' ? filters.has('players') : filters.has('parties')));
  }, [tab, cards, parties, filters, geo.kind, geo.city, geo.country]);
  type Entry = ReturnType<typeof interleave<Card>>[number] | { kind: 'journal'; journal: Row };
  const items: Entry[] = useMemo(() => {
    if (tab === 'reels') return shown.map((post) => ({ kind: 'post' as const, post }));
    if (tab !== 'articles') return interleave(shown, allCards);
    const scoped = journalEntries.filter((j) => (geo.kind === 'city' ? s(j.city).toLowerCase() === (geo.city ?? '').toLowerCase() : geo.kind === 'country' ? s(j.country).toLowerCase() === (geo.country ?? '').toLowerCase() : true));
    const keyed: [number, Entry][] = [...shown.map((post): [number, Entry] => [dateMs(post.created_at), { kind: 'post', post }]), ...scoped.map((journal): [number, Entry] => [dateMs(s(journal.publishedAt) || s(journal.updatedAt)), { kind: 'journal', journal }])];
    return keyed.sort((a, b) => b[0] - a[0]).map(([, e]) => e);
  }, [tab, shown, allCards, journalEntries, geo.kind, geo.city, geo.country]);
  const pager = usePager(items.length, `${tab}|${[...filters].join(',')}`, 20);
  const page = items.slice(pager.start, pager.end);

  useEffect(() => {
    if (loading || restored.current || !list.current) return;
    restored.current = true;
    let y = 0;
    try {
      y = Number(sessionStorage.getItem(`${SCROLL_KEY}.${tab}`)) || 0;
    } catch {
      y = 0;
    }
    if (y > 0) list.current.scrollTop = y;
  }, [loading, tab]);
  const onScroll = () => {
    try {
      sessionStorage.setItem(`${SCROLL_KEY}.${tab}`, String(list.current?.scrollTop ?? 0));
    } catch {
      // Without session storage the offset is not remembered.
    }
  };

  const openTag = (tag: string) => {
    const name = tag.trim().replace(/^#/, '').toLowerCase();
    const group = ownGroups().find((g) => (g.name ?? '').trim().toLowerCase() === name);
    if (group) openGroup(group.id);
  };
  const openOriginal = (id: number) => {
    const found = posts.find((p) => p.id === id);
    if (found) setViewer(found);
  };
  const tabLabel = (v: Tab) => (v === 'local' && geo.kind !== 'world' ? t('feed.localWithScope', { scope: geo.kind === 'city' ? geo.city : geo.country }) : t(`feed.tab${v[0].toUpperCase()}${v.slice(1)}`));
  const cardPost = (p: Post) => (
    <PostCard key={`p${p.id}`} post={p} currentUserId={me} moderator={staff} onScope={() => undefined} onMention={openTag} onHashtag={openTag}
      onBookmark={(x, b) => void actions.bookmark(x, b)} onVote={(x, o) => void actions.vote(x, o)} onReact={(x, k) => void actions.react(x, k)}
      onRepost={setReposting} onOpenViewer={setViewer} onOpenOriginal={openOriginal} onEdit={actions.edit} onDelete={actions.remove} />
  );
  const hasPosts = shown.length > 0 || (tab !== 'articles' && tab !== 'reels' && allCards.length > 0) || items.length > 0;
  const trending = trends(posts);
  const players = cards.filter((c) => c.type === 'player').slice(0, 4);
  const groups = cards.filter((c) => c.type === 'group').slice(0, 3);
  const creators = [...posts.filter((p) => p.media_type === 'video' && p.media_url).reduce((m, p) => m.set(p.username, (m.get(p.username) ?? 0) + 1), new Map<string, number>())].sort((a, b) => b[1] - a[1]).slice(0, 8);
  const ownProfile = useProfilesStore((st) => (me ? st.profilesById[me] : undefined));

  // One item is counted in the singular.
  const itemsLabel = items.length === 1 ? t('feed.element') : t('feed.elements');
  let body: React.ReactNode;
  if (tab === 'following' && !loading && !error && !hasPosts) body = <EmptyState title={t('feed.emptyFollowing')} description={t('feed.emptyFollowingHint')} />;
  else if (tab === 'local' && geo.kind === 'world') body = <EmptyState title={t('feed.emptyLocal')} description={t('feed.emptyLocalHint')} action={<Button size="sm" onClick={() => nav.setScope('globe')}>{t('feed.openGlobe')}</Button>} />;
  else if (loading) body = <div className="qzn-feed-skeletons">{Array.from({ length: 4 }, (_, i) => <Skeleton key={i} height={140} />)}</div>;
  else if (error) body = <EmptyState title={t('feed.errorTitle')} description={error} action={<Button size="sm" onClick={reload}>{t('feed.retry')}</Button>} />;
  else if (!hasPosts) body = tab === 'articles'
    ? <EmptyState title={t('feed.emptyArticles')} description={t('feed.emptyArticlesHint', { min: 280 })} action={<Button size="sm" onClick={() => openCreator()}>{t('feed.createPost')}</Button>} />
    : <EmptyState title={t('feed.empty')} description={t('feed.emptyHint')} action={<Button size="sm" onClick={() => openCreator()}>{t('feed.createPost')}</Button>} />;
  else body = (
    <>
      <Pager pager={pager} total={items.length} label={itemsLabel} />
      <div className="qzn-feed-items" data-testid="feed-items">
        {page.map((it, i) => (it.kind === 'post' ? cardPost(it.post) : it.kind === 'card' ? <DiscoveryCard key={`c${it.card.type}${it.card.key}${i}`} card={it.card} /> : <JournalCard key={`j${s(it.journal.id)}`} j={it.journal} onOpen={() => setReadingJournal(s(it.journal.id))} />))}
      </div>
      {pager.totalPages > 1 && <Pager pager={pager} total={items.length} label={itemsLabel} />}
    </>
  );

  return (
    <div className="qzn-feed" data-testid="feed" data-tab={tab}>
      <aside className="qzn-feed-left">
        <button type="button" className="qzn-feed-me" onClick={() => nav.setNavTab('profile')}>
          <Avatar src={resolveAvatarUrl(ownProfile?.avatarUrl || null)} name={ownProfile?.pseudo ?? ''} size="md" />
          <span><StyledUserName nickname={ownProfile?.nickname ?? null} username={ownProfile?.pseudo ?? ''} style={typeof ownProfile?.usernameStyle === 'string' ? ownProfile.usernameStyle : null} /><small>{t('feedRails.viewProfile')}</small></span>
        </button>
        <Button fullWidth onClick={() => openCreator()}>{t('feed.publish')}</Button>
        <Button fullWidth variant="secondary" onClick={() => openCreator('VIDEO')}>{t('feedRails.createReel')}</Button>
        <h4>{t('feedRails.yourFeed')}</h4>
        <ul className="qzn-feed-tablist">{TABS.map((v) => <li key={v}><button type="button" aria-current={tab === v} onClick={() => setTab(v)}>{tabLabel(v)}</button></li>)}</ul>
        <small>{t('feedRails.postCount', { n: posts.length })}</small>
      </aside>
      <section className="qzn-feed-centre">
        <header className="qzn-feed-head">
          <h1>{t('feed.title')}</h1>
          <div role="tablist" aria-label={t('feed.tabsAria')} className="qzn-tabs-row">
            {TABS.map((v) => <button key={v} type="button" role="tab" data-tab={v} aria-selected={tab === v} onClick={() => setTab(v)}>{tabLabel(v)}</button>)}
          </div>
          <Button size="sm" variant="ghost" aria-label={t('feed.refreshAria')} disabled={loading || (tab !== 'foryou' && tab !== 'reels')} onClick={() => void load('foryou', false)}>
            <RefreshCw size={14} className={loading ? 'qzn-spin' : ''} /> {t('feed.refresh')}
          </Button>
          <Button size="sm" onClick={() => openCreator()} data-testid="feed-publish"><Plus size={14} /> {t('feed.publish')}</Button>
        </header>
        {tab !== 'reels' && tab !== 'articles' && (
          <div className="qzn-chips" role="group" aria-label={t('feed.filterAria')}>
            {FILTERS.map((f) => <button key={f} type="button" aria-pressed={filters.has(f)} data-filter={f} onClick={() => setFilters((cur) => toggleFilter(cur, f))}>{t(`feed.filter${f[0].toUpperCase()}${f.slice(1)}`)}</button>)}
          </div>
        )}
        {tab === 'reels' ? (
          <Reels posts={shown} loading={loading} error={error} retry={reload} onCreate={() => openCreator('VIDEO')}
            h={{ onLike: (p, l) => void actions.like(p, l), onOpenViewer: setViewer, onRepost: setReposting, onBookmark: (p, b) => void actions.bookmark(p, b) }} />
        ) : (
          <div className="qzn-feed-list" ref={list} onScroll={onScroll}>
            <StoriesRail reloadKey={storyTick} onOpen={(g, i) => setStories({ groups: g, start: i })} onCreate={() => setCreatingStory(true)} />
            {body}
          </div>
        )}
      </section>
      <aside className="qzn-feed-right">
        {tab === 'reels' ? (
          <>
            <h4>{t('feedRails.reelCreators')}</h4>
            {creators.length ? <ul>{creators.map(([name, n]) => <li key={name}><bdi>@{name}</bdi> <small>{n}</small></li>)}</ul> : <p>{t('feedRails.noReelCreators')}</p>}
          </>
        ) : (
          <>
            <form onSubmit={(e) => { e.preventDefault(); openTag(hashtag); }}>
              <input value={hashtag} placeholder={t('feedRails.searchHashtag')} aria-label={t('feedRails.searchHashtag')} onChange={(e) => setHashtag(e.target.value)} />
            </form>
            <h4>{t('feedRails.trends')}</h4>
            <ul className="qzn-feed-trends">{trending.map((x) => <li key={x.tag}><button type="button" onClick={() => openTag(x.tag)}>#{x.tag}</button> <small>{compactK(x.count)}</small></li>)}</ul>
            <h4>{t('feedRails.whoToFollow')}</h4>
            {players.map((c) => <DiscoveryCard key={`r${c.key}`} card={c} />)}
            <h4>{t('feedRails.discoverGroups')}</h4>
            {groups.map((c) => <DiscoveryCard key={`g${c.key}`} card={c} />)}
            <footer className="qzn-feed-footer">{t('feedRails.privacy')} · {t('feedRails.terms')} · {t('feedRails.help')}</footer>
          </>
        )}
      </aside>
      <Dialog open={readingJournal !== null} onClose={() => setReadingJournal(null)} size="xl">
        {readingJournal && <JournalReader journalId={readingJournal} onBack={() => setReadingJournal(null)} />}
      </Dialog>
      <PostViewer open={viewer !== null} post={viewer} onClose={() => setViewer(null)} onCount={actions.setComments} />
      <RepostDialog post={reposting} onClose={() => setReposting(null)} onDone={reload} />
      <StoryCreator open={creatingStory} onClose={() => setCreatingStory(false)} onPublished={() => setStoryTick((n) => n + 1)} />
      {stories && <StoryViewer groups={stories.groups} start={stories.start} onClose={() => setStories(null)} />}
    </div>
  );
}

export default Feed;
