// What a member sees inside one party: the header with the party's identity
// and actions, the channels, the selected channel and the members.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, Crown, Gamepad2, Settings2, UserPlus, Users } from 'lucide-react';
import { LogOut } from '../shell/kit/dirIcons';
import { errorText, isRefusal } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { Avatar, Button, EmptyState, resolveAvatarUrl, StyledUserName, UserText } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { showToast } from '../shell/toasts';
import { usePolling, useReadAgain, useReloadWhenBack } from '../shell/usePolling';
import { useGroupsStore } from '../groups';
import { useFriendsStore, gameName, STATUS_INFO, usePresenceStore } from '../social';
import { partiesApi, partiesReads, type GroupParty } from './api';
import { grants, isHost, kindOf, memberSections, partyFromRow, PERM, presenceDot, STATUS_LABEL_F, type Party } from './logic';
import { loadMembersData, type MembersData } from './members';
import { AdminDialog, InviteDialog } from './PartyDialogs';
import { ChannelColumn, ChannelView, type PartyChannel } from './chat';
import { RemotePlayProvider } from './remote';
import { PartyOutageLine, useColumnFailure } from './outage';
import './chat/chat.css';
import { roleName } from './roles/logic';

const PARTY_MS = 5_000;
const MEMBERS_MS = 10_000;

/** Where a user goes once a party ended or he left it: a public party (or
 *  one without group) to the parties scope, else back to its host group. */
export function leavePartyScreen(p: Party) {
  const nav = useNavigationStore.getState().actions;
  if (p.visibility === 'public' || !p.groupId) {
    nav.setScope('servers');
    return;
  }
  useGroupsStore.getState().actions.setActiveGroup(p.groupId);
  nav.closeMainView();
  nav.setNavTab('groupes');
}

/** The caller's party permission bits; 0 when they cannot be read. */
export function usePartyMask(partyId: number, ready: boolean, reloadKey: number): number {
  const [mask, setMask] = useState(0);
  useEffect(() => {
    if (!ready) return;
    let live = true;
    partiesApi.myPermissions(partyId).then((m) => live && setMask(m), () => live && setMask(0));
    return () => {
      live = false;
    };
  }, [partyId, ready, reloadKey]);
  return mask;
}

/** `joined`: the caller has just joined the party, so the screen does not ask again. */
export function PartyScreen({ partyId, onClose, joined = false }: { partyId: number; onClose: () => void; joined?: boolean }) {
  const me = useAuthStore((st) => st.user?.id ?? null);
  const [party, setParty] = useState<Party | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const [dialog, setDialog] = useState<'invite' | 'admin' | null>(null);
  const [pane, setPane] = useState<'channels' | 'chat' | 'members'>('members');
  const [channel, setChannel] = useState<PartyChannel | null>(null);
  const joinTried = useRef(joined);
  const ended = useRef(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const reload = useCallback(() => setReloadKey((k) => k + 1), []);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  const lastSeen = useRef<Party | null>(null);
  const leaveEnded = useCallback((p: Party) => {
    ended.current = true;
    showToast({ title: tr('parties.screen.closedTitle', '« {{title}} » a été fermée', { title: p.title }), description: tr('parties.screen.closedBody', 'Tu as été redirigé automatiquement.'), durationMs: 3200 });
    leavePartyScreen(p);
    closeRef.current();
  }, []);
  const apply = useCallback((row: GroupParty) => {
    if (!live.current) return;
    const p = partyFromRow(row);
    lastSeen.current = p;
    setParty(p);
    if (p.status === 'ended' && !ended.current) leaveEnded(p);
  }, [leaveEnded]);
  // The clean-up removes an ended party within a minute: a member whose poll
  // comes after it finds no party, and is sent back as if he had seen it end.
  const gone = useCallback((e: unknown) => {
    const last = lastSeen.current;
    if (!live.current || !last || ended.current || !isRefusal(e, 'PARTY_NOT_FOUND')) return;
    leaveEnded(last);
  }, [leaveEnded]);

  useEffect(() => {
    partiesApi.get(partyId).then(apply, (e) => live.current && setError(errorText(e) || tr('parties.screen.notFound', 'Partie introuvable.')));
  }, [partyId, apply]);
  usePolling(() => partiesApi.get(partyId).then(apply, gone), PARTY_MS, !!party && party.status !== 'ended');
  // A party first read while the client or its database could not be reached
  // is read again as soon as calls answer again.
  useReloadWhenBack(() => partiesApi.get(partyId).then((row) => {
    if (!live.current) return;
    setError(null);
    apply(row);
  }, () => undefined), !!error);

  // The first sight of an open party joins it, once per screen.
  useEffect(() => {
    if (!party || joinTried.current) return;
    joinTried.current = true;
    if (party.status !== 'open') return;
    partiesApi.join(party.id).then(
      () => live.current && reload(),
      (e) => showToast({ variant: 'danger', title: tr('parties.screen.joinFailed', 'Impossible de rejoindre la partie'), description: errorText(e), userError: true }),
    );
  }, [party, reload]);

  const mask = usePartyMask(partyId, !!party, reloadKey);
  const { t } = useTranslation();

  if (error) return <div className="qzn-party-screen" data-testid="party-screen"><EmptyState title={error} /></div>;
  if (!party) return <div className="qzn-party-screen" data-testid="party-screen" aria-busy="true"><p className="qzn-party-empty">{t('parties.screen.loading', 'Chargement…')}</p></div>;

  const host = isHost(party, me);
  const leave = async () => {
    try {
      await partiesApi.leave(party.id);
      showToast({ title: t('parties.screen.left', 'Tu as quitté la partie') });
      leavePartyScreen(party);
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.screen.leaveFailed', 'Impossible de quitter la partie'), description: errorText(e), userError: true });
    }
  };

  return (
    <div className="qzn-party-screen" data-testid="party-screen" data-party-id={party.id} data-status={party.status}>
      <PartyHeader party={party} />
      <div className="qzn-party-actions">
        <GroupButtons party={party} />
        {mask !== 0 && <Button size="sm" variant="secondary" leftIcon={<UserPlus size={14} />} onClick={() => setDialog('invite')}>{t('parties.screen.invite', 'Inviter')}</Button>}
        {grants(mask, PERM.MANAGE_ROLES) && <Button size="sm" variant="secondary" leftIcon={<Settings2 size={14} />} onClick={() => setDialog('admin')} data-testid="party-admin-open">{t('parties.screen.admin', 'Administration')}</Button>}
        {!host && <Button size="sm" variant="danger" leftIcon={<LogOut size={14} />} onClick={leave}>{t('parties.screen.leave', 'Quitter')}</Button>}
      </div>
      <div className="qzn-party-segments" role="tablist" aria-label={t('parties.screen.columns', 'Colonnes de la partie')}>
        {(['channels', 'chat', 'members'] as const).map((k) => (
          <button key={k} type="button" role="tab" aria-selected={pane === k} onClick={() => setPane(k)}>{k === 'channels' ? t('parties.screen.tabChannels', 'Salons') : k === 'chat' ? t('parties.screen.tabChat', 'Chat') : t('parties.screen.tabMembers', 'Membres')}</button>
        ))}
      </div>
      <PartyOutageLine>
        <div className="qzn-party-cols" data-pane={pane}>
          <ChannelColumn partyId={party.id} mask={mask} selected={channel} reloadKey={reloadKey} onSelect={(c, byUser) => {
            if (byUser) setPane('chat');
            setChannel(c);
          }} />
          {/* Remote play lives as long as the party is open, whichever channel is shown. */}
          <RemotePlayProvider party={party}><ChannelView party={party} channel={channel} mask={mask} /></RemotePlayProvider>
          <MembersColumn party={party} reloadKey={reloadKey} />
        </div>
      </PartyOutageLine>
      {dialog === 'invite' && <InviteDialog party={party} onClose={() => setDialog(null)} />}
      {dialog === 'admin' && <AdminDialog party={party} mask={mask} onClose={() => setDialog(null)} onChanged={reload} onClosed={() => { setDialog(null); leavePartyScreen(party); onClose(); }} />}
    </div>
  );
}

function PartyHeader({ party }: { party: Party }) {
  const { t } = useTranslation();
  const kind = kindOf(party.partyType);
  const avatar = resolveAvatarUrl(party.hostAvatarUrl);
  const copy = () => {
    navigator.clipboard?.writeText(party.publicCode).then(
      () => showToast({ title: t('parties.screen.codeCopied', 'Code {{code}} copié', { code: party.publicCode }), durationMs: 1400 }),
      () => undefined,
    );
  };
  return (
    <header className="qzn-party-head">
      <span className="qzn-party-head-icon" aria-hidden>{kind.icon}</span>
      <div>
        <h3 data-testid="party-title">
          {party.title ? <UserText>{party.title}</UserText> : t('parties.screen.untitled', 'Partie')}
          {party.publicCode && (
            <button type="button" className="qzn-party-code-chip" data-testid="party-code" title={t('parties.screen.copyCode', 'Copier le code de la partie (à partager pour rejoindre)')} onClick={copy}>
              <Copy size={11} /> {party.publicCode}
            </button>
          )}
        </h3>
        <small>{t(`parties.kinds.${kind.type}`, kind.label)} · {t(`parties.statusF.${party.status}`, STATUS_LABEL_F[party.status])}{party.gameSlug ? ` · ${party.gameGroupName ?? gameName(party.gameSlug)}` : ''}</small>
        <small className="qzn-party-host-line" data-testid="party-host" data-user-id={party.hostUserId}>
          {t('parties.screen.host', 'hôte')} {avatar ? <Avatar src={avatar} name={party.hostPseudo} size="xs" /> : <Avatar name={party.hostPseudo} size="xs" />}
          <StyledUserName nickname={party.hostNickname || party.hostPseudo} username={party.hostPseudo} style={party.hostUsernameStyle} />
        </small>
      </div>
    </header>
  );
}

function GroupButtons({ party }: { party: Party }) {
  const { t } = useTranslation();
  const groups = useGroupsStore((st) => st.groups);
  const slug = party.gameSlug?.toLowerCase() ?? '';
  // The official games, for the party game's own group: a failed read says
  // why beside the button, never that the group cannot be found, keeps the
  // group it found, and runs again once calls answer again.
  const games = useReadAgain(() => (slug ? partiesReads.officialGames() : Promise.resolve([])), slug);
  const hit = games.data?.find((r) => r.slug.toLowerCase() === slug);
  const gameGroup = hit && hit.group_id ? { id: hit.group_id, name: hit.display_name || hit.slug } : null;
  const readFailed = games.failure !== null ? `${t('kit.readFailed', 'Lecture impossible')} · ${games.failure}` : null;
  // Until the games are read, the button does not say the group cannot be found.
  const gamesLoading = games.data === null && games.failure === null;
  const hostGroup = groups.find((g) => g.id === party.groupId);
  const open = (groupId: string) => {
    useGroupsStore.getState().actions.setActiveGroup(groupId);
    const nav = useNavigationStore.getState().actions;
    nav.closeMainView();
    nav.setNavTab('groupes');
  };
  return (
    <>
      {party.gameSlug && (
        <Button size="sm" variant="ghost" leftIcon={<Gamepad2 size={14} />} disabled={!gameGroup} onClick={() => gameGroup && open(gameGroup.id)} data-testid="party-game-group"
          aria-busy={gamesLoading || undefined}
          title={gameGroup ? t('parties.screen.goGameGroup', 'Aller au groupe-jeu {{name}}', { name: gameGroup.name }) : readFailed ?? (gamesLoading ? t('parties.screen.loading', 'Chargement…') : t('parties.screen.noGameGroup', 'Groupe-jeu officiel introuvable (tu n\'en es peut-être pas membre)'))}>{t('parties.screen.gameGroup', 'Groupe-jeu')}</Button>
      )}
      {party.gameSlug && readFailed !== null && <small className="qzn-party-error" role="alert" dir="auto" data-testid="party-game-group-failure">{readFailed}</small>}
      <Button size="sm" variant="ghost" leftIcon={<Users size={14} />} disabled={!hostGroup} onClick={() => hostGroup && open(hostGroup.id)}
        title={hostGroup ? t('parties.screen.seeGroup', 'Voir le groupe {{name}}', { name: hostGroup.name }) : t('parties.screen.noHostGroup', 'Groupe hôte indisponible')}>{t('parties.screen.group', 'Groupe')}</Button>
    </>
  );
}

// ---- members column ------------------------------------------------------------

function MembersColumn({ party, reloadKey }: { party: Party; reloadKey: number }) {
  const me = useAuthStore((st) => st.user?.id ?? null);
  const presence = useFriendsStore((st) => st.presence);
  const myStatus = usePresenceStore((st) => st.status);
  const { t } = useTranslation();
  const [data, setData] = useState<MembersData | null>(null);
  const [error, setError] = useColumnFailure();
  const load = useCallback(
    () => loadMembersData(party.id).then((d) => { setData(d); setError(null); }, setError),
    [party.id, setError],
  );
  useEffect(() => {
    void load();
  }, [load, reloadKey]);
  usePolling(load, MEMBERS_MS);
  const sections = data ? memberSections(data.members, data.roles, data.assignments) : [];
  const count = data?.members.length ?? 0;
  return (
    <section data-col="members" aria-label={t('parties.screen.members', 'Membres')} data-testid="party-members">
      <h4>{t('parties.screen.members', 'Membres')} <small data-testid="party-members-count">{party.capacity ? `${count}/${party.capacity}` : count}</small></h4>
      {error && <p className="qzn-party-error" role="alert">{error}</p>}
      {data && !data.members.length && <p className="qzn-party-empty">{t('parties.screen.noMembers', 'Aucun membre encore inscrit.')}</p>}
      {sections.map((sec) => (
        <div key={sec.key} className="qzn-party-member-section">
          <h5 style={sec.color ? { color: sec.color } : undefined}><bdi>{sec.key.startsWith('role-') ? roleName({ name: sec.title }) : sec.title}</bdi></h5>
          <ul>
            {sec.members.map((m) => {
              const dot = m.userId === me ? STATUS_INFO[myStatus]?.avatar ?? 'online' : presenceDot(presence[m.userId]);
              const src = resolveAvatarUrl(m.avatarUrl);
              return (
                <li key={m.userId} data-testid="party-member" data-user-id={m.userId} data-host={m.isHost || undefined}>
                  {src ? <Avatar src={src} name={m.pseudo} size="sm" status={dot} /> : <Avatar name={m.pseudo} size="sm" status={dot} />}
                  <StyledUserName nickname={m.nickname ?? m.pseudo} username={m.pseudo} style={m.usernameStyle} />
                  {m.isHost && <Crown size={12} className="qzn-groups-crown" aria-label={t('parties.screen.creator', 'Créateur de la partie')} data-testid="party-crown" />}
                </li>
              );
            })}
          </ul>
        </div>
      ))}
    </section>
  );
}
