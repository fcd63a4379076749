// The "Membres" tab: roles, kicks and bans with the rank rule, the bans, and
// the member action menu opened by a right click.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, EmptyState, Input, ReadFailure, TextArea, resolveAvatarUrl, useDismiss } from '../../shell/kit';
import { useReloadStamp } from '../../shell/usePolling';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useProfilesStore } from '../../social';
import { memberAdminApi, type GroupBan } from '../api';
import type { GroupMember } from '../logic';
import { ROLE_LABEL, isActionable, useGroupPermission, useIsPlatformAdmin, type BaseRole } from '../permissions';
import { invalidateMembers, membersWithRoles } from '../stores/members';
import type { GroupSummary } from '../stores/groups';
import { BAN_DURATIONS } from './logic';
import { usePersonalAudio, usePersonalAudioStore } from '../voice/personalAudio';
import { formatDate } from '../../shell/i18n/time';

const PAGE = 25;
const shortDate = (s: string) => {
  const t = Date.parse(s.includes('T') ? s : `${s.replace(' ', 'T')}Z`);
  return Number.isFinite(t) ? formatDate(t, { day: '2-digit', month: 'short', year: 'numeric' }) : s;
};

function BanDialog({ member, onClose, onBan }: { member: GroupMember; onClose(): void; onBan(reason: string, days: number): Promise<void> }) {
  const { t } = useTranslation();
  const [reason, setReason] = useState('');
  const [days, setDays] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    if (!reason.trim()) {
      setError(t('memberMenu.banDialog.reasonHint', 'Indique une raison pour ce bannissement.'));
      showToast({ title: t('memberMenu.banDialog.reasonRequired', 'Raison obligatoire'), description: t('memberMenu.banDialog.reasonHint', 'Indique une raison pour ce bannissement.'), variant: 'warning' });
      return;
    }
    await onBan(reason.trim(), days);
  };
  return (
    <Dialog open onClose={onClose} title={t('memberMenu.banDialog.title', 'Bannir {{name}}', { name: member.nickname })} footer={<><Button variant="ghost" onClick={onClose}>{t('memberMenu.cancel', 'Annuler')}</Button><Button variant="danger" onClick={submit}>{t('memberMenu.banDialog.submit', 'Bannir')}</Button></>}>
      <TextArea label={t('memberMenu.banDialog.reason', 'Raison')} value={reason} maxLength={500} error={error} onChange={(e) => setReason(e.target.value)} />
      <label className="qzn-admin-field">{t('memberMenu.duration', 'Durée')}
        <select className="qzn-input" value={days} onChange={(e) => setDays(Number(e.target.value))}>
          {BAN_DURATIONS.map(([label, d]) => <option key={d} value={d}>{t(`memberMenu.banDialog.days.d${d}`, label)}</option>)}
        </select>
      </label>
    </Dialog>
  );
}

const SCOPES: [string, string][] = [['stream', 'Diffusion (stream)'], ['party', 'Parties & vocal'], ['post', 'Publications']];
const HOURS: [string, number][] = [['1 heure', 1], ['6 heures', 6], ['24 heures', 24], ['3 jours', 72], ['7 jours', 168], ['Permanent', 0]];

function SanctionDialog({ group, member, onClose }: { group: GroupSummary; member: GroupMember; onClose(): void }) {
  const { t } = useTranslation();
  const [scope, setScope] = useState('stream');
  const [hours, setHours] = useState(24);
  const [reason, setReason] = useState('');
  const submit = async () => {
    if (!reason.trim()) {
      showToast({ title: t('memberMenu.sanctionDialog.reasonRequired', 'Motif requis'), variant: 'warning' });
      return;
    }
    try {
      await memberAdminApi.sanction(group.id, Number(member.userId), scope, reason.trim(), hours > 0 ? hours : null);
      showToast({ title: t('memberMenu.sanctionDialog.applied', 'Sanction appliquée'), variant: 'success' });
      onClose();
    } catch (e) {
      showToast({ title: t('memberMenu.sanctionDialog.refused', 'Sanction refusée'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('memberMenu.sanctionDialog.title', 'Sanctionner {{name}}', { name: member.nickname })} footer={<><Button variant="ghost" onClick={onClose}>{t('memberMenu.cancel', 'Annuler')}</Button><Button variant="danger" onClick={submit}>{t('memberMenu.sanctionDialog.submit', 'Sanctionner')}</Button></>}>
      <label className="qzn-admin-field">{t('memberMenu.sanctionDialog.forbid', 'Interdire')}
        <select className="qzn-input" value={scope} onChange={(e) => setScope(e.target.value)}>{SCOPES.map(([v, l]) => <option key={v} value={v}>{t(`memberMenu.sanctionDialog.scopes.${v}`, l)}</option>)}</select>
      </label>
      <label className="qzn-admin-field">{t('memberMenu.duration', 'Durée')}
        <select className="qzn-input" value={hours} onChange={(e) => setHours(Number(e.target.value))}>{HOURS.map(([l, h]) => <option key={h} value={h}>{t(`memberMenu.sanctionDialog.hours.h${h}`, l)}</option>)}</select>
      </label>
      <Input label={t('memberMenu.sanctionDialog.reason', 'Motif')} value={reason} onChange={(e) => setReason(e.target.value)} />
    </Dialog>
  );
}

/** The member's voice as this user hears it, in every room. */
function PersonalAudioControls({ userId }: { userId: string }) {
  const { t } = useTranslation();
  const audio = usePersonalAudio(userId);
  const store = usePersonalAudioStore.getState();
  const percent = Math.round(audio.volume * 100);
  return (
    <div className="qzn-admin-menu-audio" data-testid="member-personal-audio">
      <div className="qzn-admin-menu-head">{t('memberMenu.audio.title', 'Audio personnel')}</div>
      <button type="button" role="menuitem" onClick={() => store.setMuted(userId, !audio.muted)}>{audio.muted ? t('memberMenu.audio.unmute', 'Réactiver son') : t('memberMenu.audio.mute', 'Couper son (perso)')}</button>
      <label>
        <small>{t('memberMenu.audio.volume', 'Volume {{percent}} %', { percent })}</small>
        <input type="range" min={0} max={200} step={5} value={percent} aria-label={t('memberMenu.audio.volumeAria', 'Volume personnel')} onChange={(e) => store.setVolume(userId, Number(e.target.value) / 100)} />
      </label>
    </div>
  );
}

/** The right-click menu of a member: profile, copies, personal audio, and moderation for those who may. */
export function MemberActionMenu({ group, member, at, onClose, onChanged }: { group: GroupSummary; member: GroupMember; at: { x: number; y: number }; onClose(): void; onChanged(): void }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => s.user?.id ?? '');
  const staffAdmin = useIsPlatformAdmin();
  const canKick = useGroupPermission(group.id, 'kick_members') || staffAdmin;
  const canBan = useGroupPermission(group.id, 'ban_members') || staffAdmin;
  const self = member.userId === me;
  const canRoles = (useGroupPermission(group.id, 'manage_roles') || staffAdmin) && (!self || staffAdmin);
  const [sanction, setSanction] = useState(false);
  const root = useRef<HTMLDivElement | null>(null);
  useDismiss(!sanction, root, onClose);
  const left = Math.max(8, Math.min(at.x, window.innerWidth - 240 - 8));
  const top = Math.max(8, Math.min(at.y, window.innerHeight - 380 - 8));
  const copy = async (text: string, done: string) => {
    try {
      await navigator.clipboard.writeText(text);
      showToast({ title: done });
    } catch {
      showToast({ title: t('memberMenu.copyFailed', 'Copie impossible'), variant: 'warning' });
    }
    onClose();
  };
  const act = async (run: () => Promise<unknown>, done: string) => {
    try {
      await run();
      showToast({ title: done, variant: 'success' });
      onChanged();
    } catch (e) {
      showToast({ title: t('memberMenu.refused', 'Action refusée'), description: errorText(e), variant: 'danger' });
    }
    onClose();
  };
  if (sanction) return <SanctionDialog group={group} member={member} onClose={onClose} />;
  const moderation = canRoles || (!self && (canKick || canBan));
  return (
    <div ref={root} className="qzn-admin-menu" role="menu" style={{ left, top }} data-testid="member-menu">
      <button type="button" role="menuitem" onClick={() => { useProfilesStore.getState().actions.openModal(member.userId); onClose(); }}>{t('memberMenu.profile', 'Voir le profil')}</button>
      <button type="button" role="menuitem" onClick={() => copy(`@${member.pseudo}`, t('memberMenu.pseudoCopied', 'Pseudo copié'))}>{t('memberMenu.copyPseudo', 'Copier @pseudo')}</button>
      <button type="button" role="menuitem" onClick={() => copy(member.userId, t('memberMenu.idCopied', 'ID copié'))}>{t('memberMenu.copyId', 'Copier ID utilisateur')}</button>
      {!self && <PersonalAudioControls userId={member.userId} />}
      {moderation && <div className="qzn-admin-menu-head">{t('memberMenu.moderation', 'Modération')}</div>}
      {canRoles && (
        <div className="qzn-admin-menu-roles">
          <span>{t('memberMenu.changeRole', 'Changer le rôle…')}</span>
          {(['owner', 'admin', 'moderator', 'member'] as BaseRole[]).map((r) => (
            <button key={r} type="button" role="menuitem" onClick={() => act(() => memberAdminApi.setRole(group.id, member.userId, r), t('memberMenu.roleChanged', 'Rôle changé : {{role}}', { role: t(`memberMenu.role.${r}`, ROLE_LABEL[r]) }))}>{t(`memberMenu.role.${r}`, ROLE_LABEL[r])}</button>
          ))}
        </div>
      )}
      {!self && canBan && <button type="button" role="menuitem" onClick={() => setSanction(true)}>{t('memberMenu.sanction', 'Sanctionner…')}</button>}
      {!self && canKick && <button type="button" role="menuitem" onClick={() => act(() => memberAdminApi.kick(group.id, member.userId), t('memberMenu.kicked', 'Membre expulsé'))}>{t('memberMenu.kick', 'Expulser du groupe')}</button>}
      {!self && canBan && (
        <button type="button" role="menuitem" onClick={() => window.confirm(t('memberMenu.banAsk', 'Bannir {{name}} de ce groupe ?', { name: member.nickname })) && act(() => memberAdminApi.ban(group.id, member.userId, null, null), t('memberMenu.banned', 'Membre banni'))}>{t('memberMenu.ban', 'Bannir du groupe')}</button>
      )}
    </div>
  );
}

export function MembersAdmin({ group }: { group: GroupSummary }) {
  const me = useAuthStore((s) => s.user?.id ?? '');
  const { t } = useTranslation();
  const canRoles = useGroupPermission(group.id, 'manage_roles');
  const canKick = useGroupPermission(group.id, 'kick_members');
  const canBan = useGroupPermission(group.id, 'ban_members');
  const [members, setMembers] = useState<GroupMember[] | null>(null);
  const [bans, setBans] = useState<GroupBan[] | null>(null);
  // Why the members or the bans could not be read: what was shown stays,
  // nothing is said to be empty, and both are read again once calls answer.
  const [membersFailure, setMembersFailure] = useState<string | null>(null);
  const [bansFailure, setBansFailure] = useState<string | null>(null);
  const again = useReloadStamp(membersFailure !== null || bansFailure !== null);
  const shownGroup = useRef<string | null>(null);
  const [revision, setRevision] = useState(0);
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(0);
  const [banning, setBanning] = useState<GroupMember | null>(null);
  const [menu, setMenu] = useState<{ member: GroupMember; x: number; y: number } | null>(null);
  const reload = () => setRevision((r) => r + 1);
  useEffect(() => {
    let live = true;
    // The panel always reads the list afresh (others may have joined or left).
    invalidateMembers(group.id);
    if (shownGroup.current !== group.id) {
      setMembers(null);
      setBans(null);
    }
    shownGroup.current = group.id;
    membersWithRoles(group.id).then(
      (list) => {
        if (!live) return;
        setMembers(list);
        setMembersFailure(null);
      },
      (e: unknown) => live && setMembersFailure(errorText(e)),
    );
    if (canBan) {
      memberAdminApi.bans(group.id).then(
        (rows) => {
          if (!live) return;
          setBans(rows);
          setBansFailure(null);
        },
        (e: unknown) => live && setBansFailure(errorText(e)),
      );
    }
    return () => {
      live = false;
    };
  }, [group.id, revision, canBan, again]);
  const mine: BaseRole = members?.find((m) => m.userId === me)?.baseRole ?? 'member';
  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return (members ?? []).filter((m) => !q || m.nickname.toLowerCase().includes(q) || m.pseudo.toLowerCase().includes(q));
  }, [members, search]);
  if (!members && membersFailure !== null) return <ReadFailure testId="admin-members-failure" reason={membersFailure} />;
  if (!members) return <p>{t('membersAdmin.loading', 'Chargement…')}</p>;
  const pageRows = shown.slice(page * PAGE, page * PAGE + PAGE);
  const setRole = async (m: GroupMember, role: BaseRole) => {
    try {
      await memberAdminApi.setRole(group.id, m.userId, role);
      setMembers((list) => (list ?? []).map((x) => (x.userId === m.userId ? { ...x, baseRole: role } : x)));
      invalidateMembers(group.id);
      showToast({ title: `${m.nickname} → ${t(`memberMenu.role.${role}`, ROLE_LABEL[role])}`, variant: 'success' });
    } catch (e) {
      showToast({ title: t('membersAdmin.roleRefused', 'Changement refusé'), description: errorText(e), variant: 'danger' });
    }
  };
  const kick = async (m: GroupMember) => {
    if (!window.confirm(t('groupAdminTabs.members.kickAsk', 'Expulser {{name}} ?', { name: m.nickname }))) return;
    try {
      await memberAdminApi.kick(group.id, m.userId);
      setMembers((list) => (list ?? []).filter((x) => x.userId !== m.userId));
      invalidateMembers(group.id);
      showToast({ title: t('memberMenu.kicked', 'Membre expulsé'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('membersAdmin.kickRefused', 'Expulsion refusée'), description: errorText(e), variant: 'danger' });
    }
  };
  const ban = async (m: GroupMember, reason: string, days: number) => {
    try {
      await memberAdminApi.ban(group.id, m.userId, reason, days > 0 ? days : null);
      setBanning(null);
      setMembers((list) => (list ?? []).filter((x) => x.userId !== m.userId));
      reload();
      showToast({ title: t('memberMenu.banned', 'Membre banni'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('membersAdmin.banRefused', 'Bannissement refusé'), description: errorText(e), variant: 'danger' });
    }
  };
  const unban = async (b: GroupBan) => {
    if (!window.confirm(t('membersAdmin.unbanAsk', 'Débannir {{name}} ? Il pourra à nouveau rejoindre.', { name: b.pseudo }))) return;
    try {
      await memberAdminApi.unban(group.id, b.user_id);
      reload();
      showToast({ title: t('membersAdmin.unbanned', 'Membre débanni'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('membersAdmin.unbanRefused', 'Débannissement refusé'), description: errorText(e), variant: 'danger' });
    }
  };
  const openMenu = (e: MouseEvent, member: GroupMember) => {
    e.preventDefault();
    setMenu({ member, x: e.clientX, y: e.clientY });
  };
  return (
    <div className="qzn-admin-stack" data-testid="admin-members">
      <div className="qzn-admin-row">
        <Input placeholder={t('membersAdmin.search', 'Rechercher un membre')} value={search} onChange={(e) => { setSearch(e.target.value); setPage(0); }} />
        <small>{t('groupAdminTabs.members.count', { count: shown.length, defaultValue_one: '{{count}} membre', defaultValue_other: '{{count}} membres' })}</small>
      </div>
      {membersFailure !== null && <p role="alert">{t('kit.readFailed', 'Lecture impossible')} · {membersFailure}</p>}
      <ul className="qzn-admin-list">
        {pageRows.map((m) => {
          const actionable = isActionable(mine, m.baseRole, m.userId === me);
          return (
            <li key={m.userId} data-testid="admin-member-row" data-user-id={m.userId} onContextMenu={(e) => openMenu(e, m)}>
              <Avatar src={m.avatarUrl ? resolveAvatarUrl(m.avatarUrl) : undefined} name={m.nickname} size="sm" />
              <span className="qzn-admin-grow">{m.nickname} <small><bdi>@{m.pseudo}</bdi></small></span>
              {m.baseRole === 'owner' ? (
                <span className="qzn-admin-chip">{t('memberMenu.role.owner', 'Propriétaire')}</span>
              ) : (
                <select className="qzn-input qzn-admin-select" aria-label={t('membersAdmin.role', 'Rôle')} value={m.baseRole} disabled={!canRoles || !actionable} onChange={(e) => setRole(m, e.target.value as BaseRole)}>
                  {(['admin', 'moderator', 'member'] as BaseRole[]).map((r) => <option key={r} value={r}>{t(`memberMenu.role.${r}`, ROLE_LABEL[r])}</option>)}
                </select>
              )}
              <Button size="sm" variant="secondary" disabled={!canKick || !actionable} onClick={() => kick(m)}>{t('membersAdmin.kick', 'Kick')}</Button>
              <Button size="sm" variant="danger" disabled={!canBan || !actionable} onClick={() => setBanning(m)}>{t('membersAdmin.ban', 'Ban')}</Button>
            </li>
          );
        })}
      </ul>
      {shown.length > PAGE && (
        <div className="qzn-admin-row">
          <Button size="sm" variant="ghost" disabled={page === 0} onClick={() => setPage(page - 1)}>{t('membersAdmin.previous', 'Précédent')}</Button>
          <small>{page + 1} / {Math.ceil(shown.length / PAGE)}</small>
          <Button size="sm" variant="ghost" disabled={(page + 1) * PAGE >= shown.length} onClick={() => setPage(page + 1)}>{t('membersAdmin.next', 'Suivant')}</Button>
        </div>
      )}
      {canBan && (
        <section className="qzn-admin-card">
          <h3>{t('membersAdmin.bans', 'Bannis')}</h3>
          {bansFailure !== null && <p role="alert" data-testid="admin-bans-failure">{t('kit.readFailed', 'Lecture impossible')} · {bansFailure}</p>}
          {bans === null ? (
            bansFailure === null && <p>{t('membersAdmin.loading', 'Chargement…')}</p>
          ) : bans.length === 0 ? <EmptyState title={t('membersAdmin.noBans', 'Aucun membre banni.')} /> : (
            <ul className="qzn-admin-list">
              {bans.map((b) => (
                <li key={b.user_id}>
                  <Avatar src={b.avatar_url !== null ? resolveAvatarUrl(b.avatar_url) : undefined} name={b.pseudo} size="sm" />
                  <span className="qzn-admin-grow">
                    {b.pseudo} · {b.expires_at ? t('membersAdmin.until', "Jusqu'au {{date}}", { date: shortDate(b.expires_at) }) : t('memberMenu.banDialog.days.d0', 'Définitif')}
                    {b.reason ? ` · « ${b.reason} »` : ''}
                    {b.banned_by_pseudo ? t('groupAdminTabs.members.bannedBy', ' · par {{name}}', { name: b.banned_by_pseudo }) : ''}
                  </span>
                  <Button size="sm" variant="secondary" onClick={() => unban(b)}>{t('membersAdmin.unban', 'Débannir')}</Button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      {banning && <BanDialog member={banning} onClose={() => setBanning(null)} onBan={(reason, days) => ban(banning, reason, days)} />}
      {menu && <MemberActionMenu group={group} member={menu.member} at={{ x: menu.x, y: menu.y }} onClose={() => setMenu(null)} onChanged={reload} />}
    </div>
  );
}
