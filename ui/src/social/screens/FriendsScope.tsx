// The friends area: friends with their presence, group conversations, the
// follow lists, suggestions, requests and blocked users, with the
// conversation pane beside the list.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Bell, BellOff, MessageSquare, RefreshCw, UserPlus, Users } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Avatar, Button, CountBadge, Dialog, EmptyState, Spinner, StyledUserName, Tabs, UserText, resolveAvatarUrl } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useReloadWhenBack } from '../../shell/usePolling';
import { useDebouncedSearch } from '../../shell/layout/search';
import type { GlobalSearchUser } from '../../generated/groups.records';
import { friendsApi } from '../api';
import { groupDirectoryApi } from '../areaCalls';
import { trackActivity } from '../activity';
import { useDmStore, type DmConversation } from '../stores/dm';
import { useDmGroupsStore } from '../stores/dmGroups';
import { ConversationPane } from '../dm/ConversationPane';
import { GroupPane } from '../dm/GroupPane';
import { openConversation, openGroupConversation } from '../dm/poll';
import { isHidden, useDmPrefsStore } from '../dm/prefs';
import { useMyGraphStore, type GraphUser } from '../stores/graph';
import { shownName, useFriendsStore, type FriendEntry, type HydrationError } from '../stores/friends';
import { useNotificationsStore } from '../stores/notifications';
import { useProfilesStore } from '../stores/profiles';
import { GROUP_TITLES, groupFriends, hueOf, hydrationSummary, isBackendId, mutualLine, onlineCount, presenceLine, unreadBadge } from '../friends/logic';
import { listenForNudgeRequests, requestNudge } from '../friends/wizz';
import '../friends/friends.css';

type Tab = 'friends' | 'groups' | 'i-follow' | 'follows-me' | 'suggestions' | 'requests' | 'blocked';

const signedIn = () => !!useAuthStore.getState().token;
const refusal = (title: string, e: unknown, durationMs = 3200) => showToast({ variant: 'danger', title, description: errorText(e), durationMs });
const openProfile = (userId: string) => useProfilesStore.getState().actions.openModal(userId);

function PersonAvatar({ id, name, url, status }: { id: string; name: string; url?: string | null; status?: 'online' | 'away' | 'dnd' | 'offline' | null }) {
  const src = resolveAvatarUrl(url ?? null);
  return src ? <Avatar src={src} name={name} size="sm" status={status ?? null} /> : <Avatar name={name} size="sm" status={status ?? null} fallbackBg={`hsl(${hueOf(id)} 55% 38%)`} />;
}

const avatarStatus = (p: string | undefined) => (p === 'offline' || !p ? 'offline' : p === 'dnd' ? 'dnd' : p === 'idle' ? 'away' : 'online');

// ---- friend menu -------------------------------------------------------

function FriendMenu({ friend, at, onClose, onOpenChat }: { friend: FriendEntry; at: { x: number; y: number }; onClose: () => void; onOpenChat: () => void }) {
  const { t } = useTranslation();
  const name = shownName(friend);
  const ownId = useAuthStore((s) => s.user?.id);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLButtonElement>('button')?.focus();
    const onDown = (e: MouseEvent) => !ref.current?.contains(e.target as Node) && onClose();
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  const act = (fn: () => unknown) => () => {
    onClose();
    void fn();
  };
  const copy = async (value: string, done: string) => {
    try {
      await navigator.clipboard.writeText(value);
      showToast({ variant: 'success', title: done });
    } catch {
      showToast({ variant: 'danger', title: t('friendsScreen.menu.copyFailed', 'Copie impossible') });
    }
  };
  const relation = async (question: string, run: () => Promise<void>, done: string) => {
    if (!(await askConfirmation(question, { title: t('friendsScreen.menu.relation', 'Relation'), kind: 'warning' }))) return;
    try {
      await run();
      showToast({ variant: 'success', title: done });
    } catch (e) {
      refusal(t('friendsScreen.menu.refused', 'Action refusée'), e);
    }
  };
  const store = useFriendsStore.getState().actions;
  return (
    <div ref={ref} role="menu" className="qzn-menu qzn-friend-menu" style={{ left: at.x, top: at.y }} data-testid="friend-menu">
      <button role="menuitem" type="button" onClick={act(() => openProfile(friend.userId))}>{t('friendsScreen.menu.viewProfile', 'Voir le profil')}</button>
      <button role="menuitem" type="button" onClick={act(onOpenChat)}>{t('friendsScreen.menu.privateMessage', 'Message privé')}</button>
      <button role="menuitem" type="button" onClick={act(() => requestNudge(friend.userId, name))}>{t('friendsScreen.menu.sendWizz', 'Envoyer un Wizz')}</button>
      <button role="menuitem" type="button" onClick={act(() => copy(`@${friend.pseudo}`, t('friendsScreen.menu.pseudoCopied', 'Pseudo copié')))}>{t('friendsScreen.menu.copyPseudo', 'Copier @pseudo')}</button>
      <button role="menuitem" type="button" onClick={act(() => copy(friend.userId, t('friendsScreen.menu.idCopied', 'ID copié')))}>{t('friendsScreen.menu.copyId', 'Copier ID utilisateur')}</button>
      {friend.userId !== ownId && (
        <>
          <hr />
          <small className="qzn-menu-label">{t('friendsScreen.menu.relation', 'Relation')}</small>
          <button role="menuitem" type="button" className="danger" onClick={act(() => relation(t('friendsScreen.menu.removeAsk', 'Retirer {{pseudo}} de tes amis ?', { pseudo: friend.pseudo }), () => (signedIn() ? store.apiRemoveFriend(friend.userId) : Promise.resolve(store.removeFriend(friend.userId))), t('friendsScreen.menu.removed', 'Ami retiré')))}>{t('friendsScreen.menu.remove', 'Retirer des amis')}</button>
          <button role="menuitem" type="button" className="danger" onClick={act(() => relation(t('friendsScreen.menu.blockAsk', 'Bloquer {{pseudo}} ? Il ne pourra plus te contacter.', { pseudo: friend.pseudo }), () => (signedIn() ? store.apiBlock(friend.userId) : Promise.resolve(store.block(friend.userId))), t('friendsScreen.menu.blocked', 'Utilisateur bloqué')))}>{t('friendsScreen.menu.block', 'Bloquer')}</button>
        </>
      )}
    </div>
  );
}

// ---- friends tab -------------------------------------------------------

function FriendRow({ friend, onOpen, onMenu }: { friend: FriendEntry; onOpen: () => void; onMenu: (e: React.MouseEvent) => void }) {
  const presence = useFriendsStore((s) => s.presence[friend.userId] ?? 'offline');
  const game = useFriendsStore((s) => s.currentGame[friend.userId]);
  const conversation = useDmStore((s) => s.conversations.find((c) => c.friendId === friend.userId));
  const ownId = useAuthStore((s) => s.user?.id);
  const { t } = useTranslation();
  const name = shownName(friend);
  const muted = useDmPrefsStore((s) => s.muted.includes(friend.userId));
  const last = conversation?.lastMessage && !isHidden(friend.userId) ? conversation.lastMessage : null;
  const mine = conversation?.lastAuthorId === 'me' || conversation?.lastAuthorId === ownId;
  const badge = muted ? null : unreadBadge(conversation?.unreadCount ?? 0);
  return (
    <li>
      <button type="button" className="qzn-friend-row" onClick={onOpen} onContextMenu={onMenu} data-testid="friend-row" data-user-id={friend.userId} data-presence={presence}>
        <PersonAvatar id={friend.userId} name={name} url={friend.avatarUrl} status={avatarStatus(presence)} />
        <span className="qzn-friend-text">
          <StyledUserName nickname={friend.nickname ?? null} username={friend.pseudo} style={friend.usernameStyle ?? null} />
          <small data-testid="friend-presence">{presenceLine(presence, game)}</small>
          {last && <small className="qzn-friend-last">{mine ? t('friendsScreen.row.you', 'Toi : ') : ''}<UserText>{last}</UserText></small>}
        </span>
        {badge && <span className="qzn-friend-unread">{badge}</span>}
      </button>
    </li>
  );
}

/** Why one of `lists` could not be read (the database or the client out of
 *  reach), or null when they were all read: a tab with nothing to show then
 *  shows that failure (`ListFailure`), never a claim that it is empty. */
function useListFailure(...lists: HydrationError['list'][]): string | null {
  const errors = useFriendsStore((s) => s.hydrationErrors);
  const graphError = useMyGraphStore((s) => s.lastError);
  if (lists.includes('graph') && graphError) return graphError;
  return errors.find((e) => lists.includes(e.list))?.message ?? null;
}

function ListFailure({ message }: { message: string }) {
  const { t } = useTranslation();
  return (
    <div data-testid="friends-list-failure">
      <EmptyState title={t('friendsScreen.unavailable', 'Liste indisponible')} description={message} />
    </div>
  );
}

function FriendsTab({ onOpenChat }: { onOpenChat: (f: FriendEntry) => void }) {
  const friends = useFriendsStore((s) => s.friends);
  const presence = useFriendsStore((s) => s.presence);
  const currentGame = useFriendsStore((s) => s.currentGame);
  const { t } = useTranslation();
  const [typed, setTyped] = useState('');
  const [query, setQuery] = useState('');
  const [onlineOnly, setOnlineOnly] = useState(false);
  const [menu, setMenu] = useState<{ friend: FriendEntry; x: number; y: number } | null>(null);
  useEffect(() => {
    const timer = setTimeout(() => setQuery(typed), 150);
    return () => clearTimeout(timer);
  }, [typed]);
  const groups = useMemo(() => groupFriends(friends, { presence, currentGame }, query, onlineOnly), [friends, presence, currentGame, query, onlineOnly]);
  const closeMenu = useCallback(() => setMenu(null), []);
  const failure = useListFailure('friends');
  const empty = query.trim()
    ? [t('friendsScreen.list.noneFound', 'Aucun ami trouvé'), t('friendsScreen.list.noResult', 'Aucun résultat pour « {{query}} ».', { query: query.trim() })]
    : onlineOnly && friends.length > 0
      ? [t('friendsScreen.list.nobodyOnline', 'Personne en ligne'), t('friendsScreen.list.nobodyOnlineHint', 'Reviens plus tard ou ajoute de nouveaux amis.')]
      : [t('friendsScreen.list.noFriends', 'Pas encore d’amis'), t('friendsScreen.list.noFriendsHint', 'Ajoute un ami par pseudo pour démarrer.')];
  return (
    <div className="qzn-friends-tab" data-testid="friends-list">
      <div className="qzn-settings-row">
        <input className="qzn-input" value={typed} onChange={(e) => setTyped(e.target.value)} placeholder={t('friendsScreen.list.search', 'Rechercher un ami ou un jeu…')} aria-label={t('friendsScreen.list.search', 'Rechercher un ami ou un jeu…')} data-testid="friends-search" />
        <label className="qzn-check">
          <input type="checkbox" checked={onlineOnly} onChange={(e) => setOnlineOnly(e.target.checked)} /> {t('friendsScreen.list.online', 'En ligne')}
        </label>
      </div>
      {groups.length === 0 ? (
        failure && friends.length === 0 ? <ListFailure message={failure} /> : <EmptyState title={empty[0]} description={empty[1]} />
      ) : (
        groups.map((g) => (
          <section key={g.group} data-group={g.group}>
            <h4 className="qzn-friends-group">{t(`friendsScreen.groupTitles.${g.group}`, GROUP_TITLES[g.group])} · {g.items.length}</h4>
            <ul className="qzn-friends-rows">
              {g.items.map((f) => (
                <FriendRow key={f.userId} friend={f} onOpen={() => onOpenChat(f)} onMenu={(e) => { e.preventDefault(); setMenu({ friend: f, x: e.clientX, y: e.clientY }); }} />
              ))}
            </ul>
          </section>
        ))
      )}
      {menu && <FriendMenu friend={menu.friend} at={menu} onClose={closeMenu} onOpenChat={() => onOpenChat(menu.friend)} />}
    </div>
  );
}

// ---- requests and blocked ----------------------------------------------

function PersonLine({ entry, children }: { entry: { userId: string; pseudo: string; nickname?: string | null; avatarUrl?: string | null; usernameStyle?: string | null }; children?: ReactNode }) {
  return (
    <li className="qzn-person-line" data-testid="person-line" data-user-id={entry.userId}>
      <button type="button" className="qzn-person-open" onClick={() => isBackendId(entry.userId) && openProfile(entry.userId)}>
        <PersonAvatar id={entry.userId} name={shownName(entry)} url={entry.avatarUrl} />
        <StyledUserName nickname={entry.nickname ?? null} username={entry.pseudo} style={entry.usernameStyle ?? null} />
      </button>
      <span className="qzn-person-actions">{children}</span>
    </li>
  );
}

/** Runs one relation command at a time, then reloads the lists and the
 *  notifications; a refusal shows its title and the back end's text. */
function useRelationAction() {
  const [busy, setBusy] = useState<string | null>(null);
  const run = async (key: string, failTitle: string, remote: () => Promise<void>, local: () => void) => {
    if (busy) return;
    setBusy(key);
    try {
      if (signedIn()) {
        await remote();
        void useNotificationsStore.getState().actions.hydrateFromBackend();
      } else {
        local();
      }
    } catch (e) {
      refusal(failTitle, e);
    } finally {
      setBusy(null);
    }
  };
  return { busy, run };
}

function RequestsTab() {
  const incoming = useFriendsStore((s) => s.incomingRequests);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const a = useFriendsStore((s) => s.actions);
  const { busy, run } = useRelationAction();
  const { t } = useTranslation();
  const failure = useListFailure('requests-in', 'requests-out');
  if (incoming.length + outgoing.length === 0 && failure) return <ListFailure message={failure} />;
  if (incoming.length + outgoing.length === 0) return <EmptyState title={t('friendsScreen.requests.none', 'Aucune demande en attente')} description={t('friendsScreen.requests.noneHint', 'Quand quelqu’un t’ajoute, sa demande apparaîtra ici.')} />;
  return (
    <div data-testid="friends-requests">
      {incoming.length > 0 && (
        <section>
          <h4 className="qzn-friends-group">{t('friendsScreen.requests.received', 'Reçues')} · {incoming.length}</h4>
          <ul className="qzn-friends-rows">
            {incoming.map((r) => (
              <PersonLine key={r.userId} entry={r}>
                <Button size="sm" loading={busy === `a${r.userId}`} disabled={busy !== null} onClick={() => run(`a${r.userId}`, t('friendsScreen.requests.acceptFailed', 'Acceptation impossible'), async () => { await a.apiAcceptRequest(r.userId); trackActivity('friend_accept'); }, () => a.acceptRequest(r.userId))} data-testid="request-accept">{t('friendsScreen.requests.accept', 'Accepter')}</Button>
                <Button size="sm" variant="secondary" loading={busy === `d${r.userId}`} disabled={busy !== null} onClick={() => run(`d${r.userId}`, t('friendsScreen.requests.declineFailed', 'Refus impossible'), () => a.apiDeclineRequest(r.userId), () => a.declineRequest(r.userId))}>{t('friendsScreen.requests.decline', 'Refuser')}</Button>
                <Button size="sm" variant="ghost" loading={busy === `b${r.userId}`} disabled={busy !== null} onClick={() => run(`b${r.userId}`, t('friendsScreen.requests.blockFailed', 'Blocage impossible'), () => a.apiBlock(r.userId), () => a.block(r.userId))}>{t('friendsScreen.menu.block', 'Bloquer')}</Button>
              </PersonLine>
            ))}
          </ul>
        </section>
      )}
      {outgoing.length > 0 && (
        <section>
          <h4 className="qzn-friends-group">{t('friendsScreen.requests.sent', 'Envoyées')} · {outgoing.length}</h4>
          <ul className="qzn-friends-rows">
            {outgoing.map((r) => (
              <PersonLine key={r.userId} entry={r}>
                <Button size="sm" variant="secondary" loading={busy === `c${r.userId}`} disabled={busy !== null} onClick={() => run(`c${r.userId}`, t('friendsScreen.requests.cancelFailed', 'Annulation impossible'), () => a.apiDeclineRequest(r.userId), () => a.cancelRequest(r.userId))} data-testid="request-cancel">{t('friendsScreen.requests.cancel', 'Annuler')}</Button>
              </PersonLine>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

function BlockedTab() {
  const blocked = useFriendsStore((s) => s.blocked);
  const a = useFriendsStore((s) => s.actions);
  const { busy, run } = useRelationAction();
  const { t } = useTranslation();
  const failure = useListFailure('blocked');
  if (blocked.length === 0 && failure) return <ListFailure message={failure} />;
  if (blocked.length === 0) return <EmptyState title={t('friendsScreen.blocked.none', 'Aucun utilisateur bloqué')} description={t('friendsScreen.blocked.noneHint', 'Les utilisateurs que tu bloques n’apparaîtront plus dans le chat.')} />;
  return (
    <ul className="qzn-friends-rows" data-testid="friends-blocked">
      {blocked.map((b) => (
        <PersonLine key={b.userId} entry={b}>
          <Button size="sm" variant="secondary" loading={busy === b.userId} disabled={busy !== null} onClick={() => run(b.userId, t('friendsScreen.blocked.unblockFailed', 'Déblocage impossible'), () => a.apiUnblock(b.userId), () => a.unblock(b.userId))} data-testid="blocked-unblock">{t('friendsScreen.blocked.unblock', 'Débloquer')}</Button>
        </PersonLine>
      ))}
    </ul>
  );
}

// ---- suggestions and follow lists ----------------------------------------

function SuggestionsTab() {
  const all = useFriendsStore((s) => s.recommendations);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const friends = useFriendsStore((s) => s.friends);
  const a = useFriendsStore((s) => s.actions);
  const { t } = useTranslation();
  const list = all.filter((r) => !outgoing.some((o) => o.userId === r.userId));
  const pager = usePager(list.length, list.length, 10);
  const failure = useListFailure('suggestions');
  const nameOf = (id: string) => {
    const f = friends.find((x) => x.userId === id);
    return f ? shownName(f) : null;
  };
  const add = async (userId: string, pseudo: string) => {
    try {
      if (signedIn()) {
        await a.apiSendRequest(userId);
        trackActivity('friend_request_send');
      } else {
        a.acceptRecommendation(userId);
      }
      showToast({ variant: 'success', title: t('friendsScreen.sentTitle', 'Demande envoyée'), description: t('friendsScreen.suggestions.sentDesc', 'Demande d\'ami envoyée à {{pseudo}}.', { pseudo }) });
    } catch (e) {
      refusal(t('friendsScreen.menu.refused', 'Action refusée'), e);
    }
  };
  if (list.length === 0 && failure) return <ListFailure message={failure} />;
  if (list.length === 0) return <EmptyState title={t('friendsScreen.suggestions.none', 'Pas de suggestions')} description={t('friendsScreen.suggestions.noneHint', 'Reviens plus tard — les suggestions se rafraîchissent en continu.')} />;
  const start = (pager.page - 1) * pager.pageSize;
  return (
    <div data-testid="friends-suggestions">
      <ul className="qzn-suggestions">
        {list.slice(start, start + pager.pageSize).map((r) => (
          <li key={r.userId} className="qzn-suggestion" data-testid="suggestion">
            <button type="button" className="qzn-person-open" onClick={() => openProfile(r.userId)}>
              <PersonAvatar id={r.userId} name={r.pseudo} url={r.avatarUrl} />
              <strong>{r.pseudo}</strong>
            </button>
            <small>{mutualLine(r.mutualUserIds, nameOf)}</small>
            <small className="qzn-profile-muted">{r.reason}</small>
            <span className="qzn-person-actions">
              <Button size="sm" onClick={() => add(r.userId, r.pseudo)}>{t('friendsScreen.add.add', 'Ajouter')}</Button>
              <Button size="sm" variant="ghost" onClick={() => a.dismissRecommendation(r.userId)}>{t('friendsScreen.suggestions.ignore', 'Ignorer')}</Button>
            </span>
          </li>
        ))}
      </ul>
      <Pager pager={pager} total={list.length} hideWhenSingle />
    </div>
  );
}

function FollowTab({ side }: { side: 'following' | 'followers' }) {
  const users = useMyGraphStore((s) => (side === 'following' ? s.followingUsers : s.followersUsers));
  const setBell = useMyGraphStore((s) => s.actions.setNotifyLive);
  const pager = usePager(users.length, side, 20);
  const { t } = useTranslation();
  const failure = useListFailure('graph');
  if (users.length === 0 && failure) return <ListFailure message={failure} />;
  if (users.length === 0) {
    return side === 'following'
      ? <EmptyState title={t('friendsScreen.follow.noFollowing', 'Tu ne suis personne')} description={t('friendsScreen.follow.noFollowingHint', 'Suis des joueurs depuis leur profil pour les retrouver ici et être alerté de leurs lives.')} />
      : <EmptyState title={t('friendsScreen.follow.noFollowers', 'Personne ne te suit')} description={t('friendsScreen.follow.noFollowersHint', 'Publie, stream et participe : tes futurs abonnés apparaîtront ici.')} />;
  }
  const bell = async (u: GraphUser) => {
    try {
      await setBell(u.userId, !(u.notifyLive ?? true));
    } catch {
      showToast({ variant: 'danger', title: t('friendsScreen.follow.bell', 'Cloche live'), description: t('friendsScreen.follow.bellFailed', 'Impossible de mettre à jour la préférence.') });
    }
  };
  const start = (pager.page - 1) * pager.pageSize;
  return (
    <div data-testid={`follow-${side}`}>
      <ul className="qzn-friends-rows">
        {users.slice(start, start + pager.pageSize).map((u) => (
          <PersonLine key={u.userId} entry={u}>
            <small className="qzn-profile-muted">{side === 'following' ? t('friendsScreen.follow.youFollow', 'Tu le/la suis') : t('friendsScreen.follow.followsYou', 'Te suit')}</small>
            {side === 'following' && (
              <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-pressed={u.notifyLive !== false} aria-label={u.notifyLive !== false ? t('friendsScreen.follow.bellOn', 'Cloche live activée') : t('friendsScreen.follow.bellOff', 'Cloche live coupée')} title={t('friendsScreen.follow.bell', 'Cloche live')} onClick={() => bell(u)} data-testid="follow-bell">
                {u.notifyLive !== false ? <Bell size={15} /> : <BellOff size={15} />}
              </button>
            )}
          </PersonLine>
        ))}
      </ul>
      <Pager pager={pager} total={users.length} hideWhenSingle />
    </div>
  );
}

// ---- group conversations -------------------------------------------------

function NewGroupDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const friends = useFriendsStore((s) => s.friends);
  const [name, setName] = useState('');
  const [filter, setFilter] = useState('');
  const [picked, setPicked] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const { t } = useTranslation();
  const choices = friends.filter((f) => isBackendId(f.userId) && shownName(f).toLowerCase().includes(filter.trim().toLowerCase()));
  const toggle = (id: string) => setPicked((p) => (p.includes(id) ? p.filter((x) => x !== id) : [...p, id]));
  const create = async () => {
    if (!signedIn()) {
      showToast({ variant: 'danger', title: t('friendsScreen.newGroup.signedOut', 'Non connecté'), description: t('friendsScreen.newGroup.signedOutHint', 'Reconnecte-toi pour créer un groupe.') });
      return;
    }
    setBusy(true);
    try {
      const group = await useDmGroupsStore.getState().actions.create(name, picked);
      trackActivity('dm_group_create');
      showToast({ variant: 'success', title: t('friendsScreen.newGroup.created', 'Groupe créé'), description: t('friendsScreen.newGroup.createdDesc', '« {{name}} » · {{count}} membres.', { name: name.trim(), count: picked.length + 1 }) });
      setName('');
      setPicked([]);
      onClose();
      openGroupConversation(group.id);
    } catch (e) {
      refusal(t('friendsScreen.newGroup.createFailed', 'Échec de la création'), e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('friendsScreen.newGroup.title', 'Nouveau groupe')} description={t('friendsScreen.newGroup.hint', 'Choisis un nom et au moins 2 amis pour démarrer une conversation à plusieurs.')}>
      <input className="qzn-input" value={name} maxLength={120} onChange={(e) => setName(e.target.value)} placeholder={t('friendsScreen.newGroup.name', 'Nom du groupe')} aria-label={t('friendsScreen.newGroup.name', 'Nom du groupe')} />
      <input className="qzn-input" value={filter} onChange={(e) => setFilter(e.target.value)} placeholder={t('friendsScreen.newGroup.filter', 'Filtrer les amis')} aria-label={t('friendsScreen.newGroup.filter', 'Filtrer les amis')} />
      <ul className="qzn-friends-rows qzn-pick-list">
        {choices.map((f) => (
          <li key={f.userId}>
            <label className="qzn-check">
              <input type="checkbox" checked={picked.includes(f.userId)} onChange={() => toggle(f.userId)} /> {shownName(f)}
            </label>
          </li>
        ))}
      </ul>
      <Button disabled={!name.trim() || picked.length < 2} loading={busy} onClick={create}>{t('friendsScreen.newGroup.create', 'Créer le groupe')}</Button>
    </Dialog>
  );
}

function GroupsTab() {
  const groups = useDmGroupsStore((s) => s.groups);
  const hydrated = useDmGroupsStore((s) => s.hydrated);
  const error = useDmGroupsStore((s) => s.hydrationError);
  const activeId = useDmGroupsStore((s) => s.activeGroupId);
  const [creating, setCreating] = useState(false);
  const { t } = useTranslation();
  useEffect(() => {
    if (signedIn()) void useDmGroupsStore.getState().actions.hydrateFromBackend();
  }, []);
  return (
    <div data-testid="friends-groups">
      <Button size="sm" leftIcon={<Users size={14} />} onClick={() => setCreating(true)} data-testid="group-create-open">{t('friendsScreen.groups.create', 'Créer un groupe')}</Button>
      {signedIn() && !hydrated && !error ? (
        <Spinner />
      ) : error && groups.length === 0 ? (
        <p className="qzn-danger" data-testid="friends-groups-error">{error}</p>
      ) : groups.length === 0 ? (
        <EmptyState title={t('friendsScreen.groups.none', 'Aucun groupe')} description={t('friendsScreen.groups.noneHint', 'Crée une conversation à plusieurs avec au moins 2 amis.')} />
      ) : (
        <ul className="qzn-friends-rows">
          {groups.map((g) => (
            <li key={g.id}>
              <button type="button" className="qzn-friend-row" aria-current={g.id === activeId} onClick={() => openGroupConversation(g.id)} data-testid="dm-group-row" data-group-id={g.id}>
                <span className="qzn-friend-text">
                  <strong>{g.name}</strong>
                  <small className="qzn-profile-muted">{g.lastMessage ? g.lastMessage : t('friendsScreen.groups.members', '{{count}} membres', { count: g.members.length })}</small>
                </span>
                <CountBadge count={g.unreadCount} />
              </button>
            </li>
          ))}
        </ul>
      )}
      <NewGroupDialog open={creating} onClose={() => setCreating(false)} />
    </div>
  );
}

// ---- add-friend dialog -----------------------------------------------------


function AddFriendDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const friends = useFriendsStore((s) => s.friends);
  const incoming = useFriendsStore((s) => s.incomingRequests);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const token = useAuthStore((s) => s.token);
  const [text, setText] = useState('');
  const [added, setAdded] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const { t } = useTranslation();
  const query = text.trim();
  const search = useCallback(async (q: string) => {
    return (await groupDirectoryApi.search(q, 12)).users;
  }, []);
  const { data, error: searchError, loading } = useDebouncedSearch(token && Array.from(query).length >= 2 ? query : '', 200, search);
  useEffect(() => {
    if (!open) {
      setText('');
      setError(null);
      setAdded([]);
    }
  }, [open]);
  const known = new Set([...friends, ...incoming, ...outgoing].map((f) => f.userId).concat(added));
  const add = async (u: GlobalSearchUser) => {
    const id = String(u.user_id);
    setError(null);
    try {
      await useFriendsStore.getState().actions.apiSendRequest(id);
      trackActivity('friend_request_send');
      setAdded((a) => [...a, id]);
      showToast({ variant: 'success', title: t('friendsScreen.sentTitle', 'Demande envoyée'), description: t('friendsScreen.add.sentDesc', 'Ta demande à « {{name}} » a bien été envoyée.', { name: (u.nickname ?? '').trim() || u.username }) });
    } catch (e) {
      setError(errorText(e));
    }
  };
  const addLocal = () => {
    const refused = useFriendsStore.getState().actions.sendRequest(text);
    if (refused) setError(refused);
    else {
      setError(null);
      showToast({ variant: 'success', title: t('friendsScreen.sentTitle', 'Demande envoyée'), description: t('friendsScreen.add.sentDesc', 'Ta demande à « {{name}} » a bien été envoyée.', { name: text.trim() }) });
      setText('');
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('friendsScreen.add.title', 'Ajouter un ami')} description={t('friendsScreen.add.hint', 'Cherche par pseudo ou par surnom, puis ajoute la personne. Tu suivras la demande dans l’onglet Demandes.')}>
      <input
        className="qzn-input"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => !token && e.key === 'Enter' && addLocal()}
        placeholder={t('friendsScreen.add.field', 'Pseudo ou surnom')}
        aria-label={t('friendsScreen.add.field', 'Pseudo ou surnom')}
        data-testid="add-friend-input"
        autoFocus
      />
      {!token && <p className="qzn-profile-muted">{t('friendsScreen.add.offline', 'Hors ligne : saisis le pseudo exact puis appuie sur Entrée pour envoyer la demande.')}</p>}
      {error && <p className="qzn-danger" role="alert" data-testid="add-friend-error">{error}</p>}
      {token && searchError ? <p className="qzn-danger" role="alert" data-testid="add-friend-error">{errorText(searchError)}</p> : null}
      {token && loading && <Spinner />}
      {token && data && data.length === 0 && <p className="qzn-profile-muted">{t('friendsScreen.add.noUser', 'Aucun utilisateur trouvé pour « {{query}} ».', { query })}</p>}
      {token && data && data.length > 0 && (
        <ul className="qzn-friends-rows">
          {data.map((u) => {
            const id = String(u.user_id);
            const done = known.has(id);
            return (
              <PersonLine key={id} entry={{ userId: id, pseudo: u.username, nickname: u.nickname, avatarUrl: u.avatar_url, usernameStyle: u.username_style }}>
                <Button size="sm" disabled={done} onClick={() => add(u)}>{done ? t('friendsScreen.add.added', 'Ajouté') : t('friendsScreen.add.add', 'Ajouter')}</Button>
              </PersonLine>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}

/** A conversation with someone who is not (or no longer) a friend. */
const conversationPeer = (c: DmConversation | undefined): FriendEntry | null =>
  c ? { userId: c.friendId, pseudo: c.pseudo, nickname: c.nickname, avatarUrl: c.avatarUrl, usernameStyle: c.usernameStyle ?? null } : null;

// ---- the screen --------------------------------------------------------------

function useStartLoad() {
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    if (!token) return;
    void useFriendsStore.getState().actions.hydrateFromBackend();
    void useMyGraphStore.getState().actions.hydrate();
  }, [token]);
}

export function FriendsScope() {
  useStartLoad();
  const friends = useFriendsStore((s) => s.friends);
  const presence = useFriendsStore((s) => s.presence);
  const hydrating = useFriendsStore((s) => s.hydrating);
  const errors = useFriendsStore((s) => s.hydrationErrors);
  const graphError = useMyGraphStore((s) => s.lastError);
  const incoming = useFriendsStore((s) => s.incomingRequests.length);
  const blocked = useFriendsStore((s) => s.blocked.length);
  const outgoing = useFriendsStore((s) => s.outgoingRequests);
  const suggestions = useFriendsStore((s) => s.recommendations.filter((r) => !outgoing.some((o) => o.userId === r.userId)).length);
  const following = useMyGraphStore((s) => s.followingUsers.length);
  const followers = useMyGraphStore((s) => s.followersUsers.length);
  const activeId = useDmStore((s) => s.activeConvId);
  const conversations = useDmStore((s) => s.conversations);
  const activeGroup = useDmGroupsStore((s) => s.groups.find((g) => g.id === s.activeGroupId) ?? null);
  const [tab, setTab] = useState<Tab>('friends');
  const [adding, setAdding] = useState(false);
  const [paneOpen, setPaneOpen] = useState(true);
  const { t } = useTranslation();

  useEffect(() => listenForNudgeRequests((id) => {
    const f = useFriendsStore.getState().friends.find((x) => x.userId === id);
    return f ? shownName(f) : id;
  }), []);

  const active = activeId ? friends.find((f) => f.userId === activeId) ?? conversationPeer(conversations.find((c) => c.friendId === activeId)) : null;
  const openChat = (f: FriendEntry) => {
    openConversation(f.userId);
    setPaneOpen(true);
  };
  useEffect(() => {
    if (activeId || activeGroup) setPaneOpen(true);
  }, [activeId, activeGroup]);
  const refresh = () => {
    void useFriendsStore.getState().actions.hydrateFromBackend();
    void useMyGraphStore.getState().actions.hydrate();
  };
  // Lists that failed while the client or its database could not be reached
  // load again as soon as calls answer again.
  useReloadWhenBack(refresh, errors.length > 0 || !!graphError);
  const summary = hydrationSummary([...errors, ...(graphError ? [{ list: 'graph' as const, message: graphError }] : [])]);
  const count = (n: number) => (n > 0 ? n : undefined);
  const tabs = [
    { value: 'friends', label: t('friendsScreen.tabs.friends', 'Amis'), count: count(friends.length) },
    { value: 'groups', label: t('friendsScreen.tabs.groups', 'Groupes') },
    { value: 'i-follow', label: t('friendsScreen.tabs.iFollow', 'Je follow'), count: count(following) },
    { value: 'follows-me', label: t('friendsScreen.tabs.followsMe', 'Me follow'), count: count(followers) },
    { value: 'suggestions', label: t('friendsScreen.tabs.suggestions', 'Suggestions'), count: count(suggestions) },
    { value: 'requests', label: t('friendsScreen.tabs.requests', 'Demandes'), count: count(incoming) },
    { value: 'blocked', label: t('friendsScreen.tabs.blocked', 'Bloqués'), count: count(blocked) },
  ];
  return (
    <section className="qzn-friends" data-testid="friends-scope" data-pane={!!((active || activeGroup) && paneOpen)}>
      <div className="qzn-friends-main">
        <header className="qzn-friends-head">
          <div>
            <h2>{t('friendsScreen.title', 'Amis')}</h2>
            {/* A list never read counts nothing: no figure until it is. */}
            {!(friends.length === 0 && errors.some((e) => e.list === 'friends')) && <small data-testid="friends-online">{t('friendsScreen.online', '{{online}} / {{total}} en ligne', { online: onlineCount(friends, presence), total: friends.length })}</small>}
          </div>
          <span className="qzn-person-actions">
            <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} title={t('friendsScreen.reloadHint', 'Recharger les listes depuis la base')} loading={hydrating} onClick={refresh} data-testid="friends-refresh">{t('friendsScreen.refresh', 'Rafraîchir')}</Button>
            <Button size="sm" variant="secondary" leftIcon={<MessageSquare size={14} />} aria-pressed={paneOpen} onClick={() => setPaneOpen(!paneOpen)}>{t('friendsScreen.messages', 'Messages')}</Button>
            <Button size="sm" leftIcon={<UserPlus size={14} />} onClick={() => setAdding(true)} data-testid="add-friend">{t('friendsScreen.add.title', 'Ajouter un ami')}</Button>
          </span>
        </header>
        {summary && (
          <div className="qzn-friends-errors" role="alert" data-testid="friends-hydration-errors">
            <strong>{summary.title}</strong>
            {summary.lines.map((l) => <small key={l}>{l}</small>)}
          </div>
        )}
        <Tabs items={tabs} value={tab} onChange={(v) => setTab(v as Tab)} ariaLabel={t('friendsScreen.listsLabel', 'Listes d’amis')} />
        <div className="qzn-friends-body" data-tab={tab}>
          {tab === 'friends' && <FriendsTab onOpenChat={openChat} />}
          {tab === 'groups' && <GroupsTab />}
          {tab === 'i-follow' && <FollowTab side="following" />}
          {tab === 'follows-me' && <FollowTab side="followers" />}
          {tab === 'suggestions' && <SuggestionsTab />}
          {tab === 'requests' && <RequestsTab />}
          {tab === 'blocked' && <BlockedTab />}
        </div>
      </div>
      {active && paneOpen && <ConversationPane key={active.userId} friend={active} onBack={() => useDmStore.getState().actions.setActive(null)} />}
      {!active && activeGroup && paneOpen && <GroupPane key={activeGroup.id} group={activeGroup} onBack={() => useDmGroupsStore.getState().actions.setActive(null)} />}
      <AddFriendDialog open={adding} onClose={() => setAdding(false)} />
    </section>
  );
}

export default FriendsScope;
