// "Découvrir": people to follow, public groups to join and parties to play,
// filtered by the app-wide search box, and the buddy finder.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Sparkles } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState, Spinner, Tabs } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { preloadSlot, Slot } from '../../shell/slots';
import { showToast } from '../../shell/toasts';
import { groupJoined, useOwnGroups } from '../stores/ownGroups';
import { useFriendsStore } from '../stores/friends';
import { useMyGraphStore } from '../stores/graph';
import { BuddyFinderDialog } from '../discover/BuddyFinder';
import { GroupCard, UserCard } from '../discover/Cards';
import { useDiscoveryStore } from '../discover/store';
import {
  activeGroups, groupSearchable, matches, plural, relationOf, resultsHeading, searchKey, suggestedUsers, topTags, userSearchable,
  type Searchable, type Viewer,
} from '../discover/logic';
import '../discover/discover.css';

type Tab = 'profiles' | 'groups' | 'play';

declare module '../../shell/slots' {
  interface SlotProps {
    /** A tab of the discover panel that another area owns (the parties' "Jouer"), by the tab's value. */
    discoverTab: Record<string, never>;
  }
}

export const SEARCH_DEBOUNCE_MS = 180;

function useDebounced(value: string, ms: number) {
  const [shown, setShown] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setShown(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return shown;
}

function TagChips({ tags, active, onPick }: { tags: string[]; active: string | null; onPick: (tag: string | null) => void }) {
  const { t } = useTranslation();
  if (tags.length === 0) return null;
  return (
    <div className="qzn-discover-chips" role="group" aria-label={t('discover.tags', 'Tags')}>
      {tags.map((tag) => (
        <button key={tag} type="button" className={tag === active ? 'active' : ''} aria-pressed={tag === active} onClick={() => onPick(tag === active ? null : tag)}>
          #{tag}
        </button>
      ))}
    </div>
  );
}

/** The list of one tab: the filtered results, or the suggestions. */
function useFiltered<T>(all: T[], suggestions: T[], toSearchable: (x: T) => Searchable, key: string, tag: string | null) {
  return useMemo(() => {
    const tags = topTags(all.map(toSearchable));
    const filtering = !!key || !!tag;
    const list = filtering ? all.filter((x) => matches(toSearchable(x), key, tag)) : suggestions;
    return { tags, filtering, list };
  }, [all, suggestions, toSearchable, key, tag]);
}

export function DiscoverPanel() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const viewerId = useAuthStore((s) => (s.user?.id ? String(s.user.id) : null));
  const users = useDiscoveryStore((s) => s.users);
  const groups = useDiscoveryStore((s) => s.groups);
  const marked = useDiscoveryStore((s) => s.following);
  const unfollowed = useDiscoveryStore((s) => s.unfollowed);
  const joined = useDiscoveryStore((s) => s.joinedGroups);
  const loading = useDiscoveryStore((s) => s.loading);
  const actions = useDiscoveryStore((s) => s.actions);
  const graphFollowing = useMyGraphStore((s) => s.following);
  const followers = useMyGraphStore((s) => s.followers);
  const friends = useFriendsStore((s) => s.friends);
  const myGroups = useOwnGroups();
  const query = useNavigationStore((s) => s.searchQuery);
  const key = searchKey(useDebounced(query, SEARCH_DEBOUNCE_MS));
  const [tab, setTab] = useState<Tab>('profiles');
  const [tag, setTag] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [buddyOpen, setBuddyOpen] = useState(false);

  // The other areas' tabs load with the panel, not when first opened.
  useEffect(() => void preloadSlot('discoverTab'), []);
  useEffect(() => {
    actions.clearMarks();
    void useMyGraphStore.getState().actions.hydrate();
    void actions.hydrateFromBackend();
  }, [token, actions]);

  const viewer: Viewer = useMemo(() => {
    const following = new Set([...graphFollowing, ...marked].filter((id) => !unfollowed.has(id)));
    return { friends: new Set(friends.map((f) => f.userId)), following, followers };
  }, [graphFollowing, marked, unfollowed, friends, followers]);
  const mine = useMemo(() => new Set(myGroups.map((g) => g.id)), [myGroups]);

  const userSuggestions = useMemo(() => suggestedUsers(users, viewerId, viewer, marked), [users, viewerId, viewer, marked]);
  const groupSuggestions = useMemo(() => activeGroups(groups, joined), [groups, joined]);
  // One's own card is never offered: the tab counts and lists the others.
  const others = useMemo(() => users.filter((u) => u.userId !== viewerId), [users, viewerId]);
  const people = useFiltered(others, userSuggestions, userSearchable, key, tab === 'profiles' ? tag : null);
  const clubs = useFiltered(groups, groupSuggestions, groupSearchable, key, tab === 'groups' ? tag : null);
  const current = tab === 'groups' ? clubs : people;
  const pager = usePager(current.list.length, `${tab}|${key}|${tag}`, 12);

  const pickTab = (next: string) => {
    setTab(next as Tab);
    setTag(null);
  };
  const follow = async (userId: string, followed: boolean) => {
    if (busy) return;
    setBusy(userId);
    try {
      await actions.toggleFollow(userId, followed);
    } catch (e) {
      showToast({ variant: 'danger', title: t('discover.followFailed', 'Action refusée'), description: errorText(e) });
    } finally {
      setBusy(null);
    }
  };
  const join = async (groupId: string) => {
    if (busy) return;
    setBusy(groupId);
    try {
      await actions.toggleJoin(groupId);
      groupJoined();
      showToast({ variant: 'success', title: t('discover.joinedToast', 'Groupe rejoint') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('discover.joinFailed', 'Impossible de rejoindre'), description: errorText(e) });
    } finally {
      setBusy(null);
    }
  };

  // Why nobody is suggested: nobody else is here yet, everyone is followed,
  // or those not followed are already friends.
  const noProfileHint = () => {
    if (others.length === 0) return t('discover.noOtherProfile', 'Personne d’autre n’est encore inscrit.');
    if (others.every((u) => viewer.following.has(u.userId) || marked.has(u.userId))) return t('discover.noProfileLeftHint', 'Tu suis déjà tout le monde');
    return t('discover.noProfileLeftFriends', 'Les autres joueurs sont déjà tes amis ou suivis.');
  };
  const headerCount =
    tab === 'profiles' ? plural(marked.size, t('discover.followedWord', 'suivi')) : tab === 'groups' ? plural(joined.size, t('discover.joinedWord', 'rejoint')) : null;
  const heading = current.filtering
    ? t('discover.resultsFor', 'Résultats pour {{what}}', { what: resultsHeading(key, tag) })
    : tab === 'groups'
      ? t('discover.activeGroups', 'Groupes actifs')
      : t('discover.suggestions', 'Suggestions pour toi');
  const empty =
    tab === 'groups'
      ? current.filtering
        ? [t('discover.noGroup', 'Aucun groupe'), t('discover.noGroupHint', 'Essaie un autre nom ou tag.')]
        : [t('discover.noGroupLeft', 'Aucun groupe à découvrir'), t('discover.noGroupLeftHint', 'Tu as rejoint tous les groupes')]
      : current.filtering
        ? [t('discover.noProfile', 'Aucun profil'), t('discover.noProfileHint', 'Essaie un autre pseudo, jeu ou tag.')]
        : [t('discover.noProfileLeft', 'Aucun profil à découvrir'), noProfileHint()];
  const followedNow = (id: string) => viewer.following.has(id);

  return (
    <div className="qzn-discover" data-testid="discover-panel">
      <header className="qzn-discover-head">
        <div>
          <h2>{t('discover.title', 'Découvrir')}</h2>
          {/* The line stays on "Jouer" too, so the header keeps its height. */}
          <small data-testid="discover-marked">{headerCount ?? '\u00a0'}</small>
        </div>
        <Button leftIcon={<Sparkles size={16} />} onClick={() => setBuddyOpen(true)} data-testid="discover-buddy-open">
          {t('discover.buddy.title', 'Trouver un partenaire')}
        </Button>
      </header>
      <Tabs
        variant="pill"
        ariaLabel={t('discover.category', 'Catégorie de découverte')}
        value={tab}
        onChange={pickTab}
        items={[
          { value: 'profiles', label: t('discover.profiles', 'Profils'), count: people.list.length },
          { value: 'groups', label: t('discover.groups', 'Groupes'), count: clubs.list.length },
          { value: 'play', label: t('discover.play.tab', 'Jouer') },
        ]}
      />
      {tab === 'play' ? (
        <Slot name="discoverTab" id="play" props={{}} />
      ) : (
        <>
          <TagChips tags={current.tags} active={tag} onPick={setTag} />
          <h3 className="qzn-discover-heading" data-testid="discover-heading">{heading}</h3>
          {loading && current.list.length === 0 ? (
            <Spinner />
          ) : current.list.length === 0 ? (
            <EmptyState title={empty[0]} description={empty[1]} />
          ) : (
            <>
              <ul className="qzn-discover-grid" data-testid={tab === 'groups' ? 'discover-groups' : 'discover-users'}>
                {tab === 'groups'
                  ? clubs.list.slice(pager.start, pager.end).map((g) => (
                      <GroupCard key={g.groupId} group={g} mine={mine.has(g.groupId)} joined={joined.has(g.groupId)} busy={busy === g.groupId} onJoin={() => void join(g.groupId)} />
                    ))
                  : people.list.slice(pager.start, pager.end).map((u) => (
                      <UserCard key={u.userId} user={u} relation={relationOf(u.userId, viewer)} followed={followedNow(u.userId)} busy={busy === u.userId}
                        onToggle={() => void follow(u.userId, followedNow(u.userId))} />
                    ))}
              </ul>
              <Pager pager={pager} total={current.list.length} hideWhenSingle sizes={[12, 24, 48]} />
            </>
          )}
        </>
      )}
      <BuddyFinderDialog open={buddyOpen} onClose={() => setBuddyOpen(false)} />
    </div>
  );
}
