// The party screen's two dialogs: inviting people, and the party's
// administration (members' roles, general settings, owner actions).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../shell/bridge';
import { askConfirmation } from '../shell/confirm';
import { Avatar, Button, CharacterCounter, Dialog, resolveAvatarUrl, Tabs, UserText } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { useReadAgain } from '../shell/usePolling';
import { partiesApi, type InviteCandidate } from './api';
import { inviteBatchToast, isHost, isPartyAdmin, offerOf, partyFromRow, type Party, type TransferOffer } from './logic';
import { loadMembersData, type MembersData } from './members';
import { ChannelsAdminTab } from './chat';
import { RolesTab } from './roles';
import { ControlsTab } from './remote';

interface Candidate { userId: string; pseudo: string; nickname: string | null; avatarUrl: string | null; alreadyInvited: boolean }
const candidateOf = (r: InviteCandidate): Candidate => ({
  userId: String(r.user_id), pseudo: r.pseudo, nickname: r.nickname || null, avatarUrl: r.avatar_url || null, alreadyInvited: r.already_invited,
});

export function InviteDialog({ party, onClose }: { party: Party; onClose: () => void }) {
  const { t } = useTranslation();
  const [candidates, setCandidates] = useState<Candidate[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const load = useCallback(() => {
    partiesApi.inviteCandidates(party.id).then(
      (rows) => { setCandidates(rows.map(candidateOf)); setError(null); },
      (e) => { setCandidates([]); setError(errorText(e)); },
    );
  }, [party.id]);
  useEffect(load, [load]);
  const friends = party.visibility === 'public';
  const q = query.trim().toLowerCase();
  const shown = (candidates ?? []).filter((c) => !q || c.pseudo.toLowerCase().includes(q) || (c.nickname ?? '').toLowerCase().includes(q));
  const toggle = (id: string) => setSelected((list) => (list.includes(id) ? list.filter((x) => x !== id) : [...list, id]));
  const send = async () => {
    setBusy(true);
    let sent = 0;
    let failed = 0;
    for (const id of selected) {
      try {
        await partiesApi.inviteSend(party.id, Number(id));
        sent += 1;
      } catch {
        failed += 1;
      }
    }
    const toast = inviteBatchToast(sent, failed);
    showToast({ ...toast, userError: true });
    // Everyone asked was invited: the dialog's work is done. After a
    // failure it stays, the candidates read again, for another try.
    if (sent > 0 && failed === 0) {
      onClose();
      return;
    }
    setSelected([]);
    setBusy(false);
    load();
  };
  return (
    <Dialog open onClose={onClose} title={t('parties.dialogs.inviteTitle', 'Inviter — {{title}}', { title: party.title })}>
      <div className="qzn-party-invite" data-testid="party-invite-dialog">
        <p>{friends ? t('parties.dialogs.amongFriends', 'Invite parmi tes amis.') : t('parties.dialogs.amongGroup', 'Invite parmi les membres du groupe.')}</p>
        <input type="search" placeholder={t('parties.dialogs.searchPseudo', 'Chercher un pseudo')} aria-label={t('parties.dialogs.searchPseudo', 'Chercher un pseudo')} value={query} onChange={(e) => setQuery(e.target.value)} />
        {error && <p className="qzn-party-error" role="alert">{error}</p>}
        <ul>
          {shown.map((c) => {
            const src = resolveAvatarUrl(c.avatarUrl);
            return (
              <li key={c.userId}>
                <label data-testid="party-invite-candidate" data-user-id={c.userId}>
                  <input type="checkbox" disabled={c.alreadyInvited || busy} checked={selected.includes(c.userId)} onChange={() => toggle(c.userId)} />
                  {src ? <Avatar src={src} name={c.pseudo} size="xs" /> : <Avatar name={c.pseudo} size="xs" />}
                  <span>{c.nickname || c.pseudo}</span> <small><bdi>@{c.pseudo}</bdi></small>
                  {c.alreadyInvited && <small className="qzn-party-invited">{t('parties.dialogs.invited', 'Invité')}</small>}
                </label>
              </li>
            );
          })}
        </ul>
        {candidates && !shown.length && <p className="qzn-party-empty">{q ? t('parties.dialogs.noResult', 'Aucun résultat.') : friends ? t('parties.dialogs.noneFriends', "Personne d'invitable parmi tes amis.") : t('parties.dialogs.noneGroup', "Personne d'invitable parmi les membres du groupe.")}</p>}
        <footer>
          <Button disabled={!selected.length || busy} loading={busy} onClick={send} data-testid="party-invite-send">{t('parties.dialogs.send', 'Envoyer')}</Button>
        </footer>
      </div>
    </Dialog>
  );
}

// ---- administration -----------------------------------------------------------------

type AdminTab = 'roles' | 'channels' | 'members' | 'general' | 'owner' | 'controls';
const TAB_KEY: Record<AdminTab, string> = { roles: 'tabRoles', channels: 'tabChannels', members: 'tabMembers', general: 'tabGeneral', owner: 'tabOwner', controls: 'tabControls' };

export function AdminDialog({ party, mask, onClose, onChanged, onClosed }: { party: Party; mask: number; onClose: () => void; onChanged: () => void; onClosed: () => void }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<AdminTab>('members');
  const tabs: [AdminTab, string][] = [['roles', 'Rôles'], ['channels', 'Channels'], ['members', 'Membres'], ['general', 'Général'], ['owner', 'Owner']];
  if (party.partyType === 'share') tabs.push(['controls', 'Contrôles']);
  return (
    <Dialog open onClose={onClose} title={t('parties.dialogs.adminTitle', 'Administration de la partie')} size="lg">
      <div className="qzn-party-admin" data-testid="party-admin" data-mask={mask}>
        <Tabs ariaLabel={t('parties.dialogs.adminTitle', 'Administration de la partie')} variant="pill" size="sm" value={tab} onChange={(v) => setTab(v as AdminTab)} items={tabs.map(([value, label]) => ({ value, label: t(`parties.dialogs.${TAB_KEY[value]}`, label) }))} />
        {tab === 'roles' && <RolesTab party={party} />}
        {tab === 'members' && <MembersAdmin party={party} onChanged={onChanged} />}
        {tab === 'general' && <GeneralAdmin party={party} onChanged={onChanged} />}
        {tab === 'owner' && <OwnerAdmin party={party} onClosed={onClosed} />}
        {tab === 'channels' && <ChannelsAdminTab partyId={party.id} mask={mask} />}
        {tab === 'controls' && <ControlsTab party={party} />}
      </div>
    </Dialog>
  );
}

function MembersAdmin({ party, onChanged }: { party: Party; onChanged: () => void }) {
  const { t } = useTranslation();
  const [data, setData] = useState<MembersData | null>(null);
  const [busy, setBusy] = useState(false);
  const load = useCallback(() => {
    loadMembersData(party.id).then(setData, (e) => showToast({ variant: 'danger', title: errorText(e), userError: true }));
  }, [party.id]);
  useEffect(load, [load]);
  const toggle = async (userId: string, roleId: number, held: boolean) => {
    setBusy(true);
    try {
      if (held) await partiesApi.unassignRole(roleId, Number(userId));
      else await partiesApi.assignRole(roleId, Number(userId));
      load();
      onChanged();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.actionRefused', 'Action refusée'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const clearStats = async () => {
    if (!(await askConfirmation(t('parties.dialogs.confirmClear', 'Confirmer l\'effacement ?')))) return;
    try {
      const n = await partiesApi.clearStats(party.id);
      showToast({ variant: 'success', title: t('parties.dialogs.statsCleared', 'Stats effacées'), description: t('parties.dialogs.statsClearedBody', "{{count}} relevé(s) supprimé(s). L'historique cumulé est remis à zéro.", { count: Number(n) || 0 }) });
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.clearRefused', 'Effacement refusé'), description: errorText(e), userError: true });
    }
  };
  const roles = data ? [...data.roles].sort((a, b) => a.position - b.position || a.id - b.id) : [];
  return (
    <div className="qzn-party-admin-members" data-testid="party-admin-members">
      <ul>
        {(data?.members ?? []).map((m) => (
          <li key={m.userId} data-user-id={m.userId}>
            <b>{m.nickname || m.pseudo}</b>
            <span className="qzn-party-chips">
              {roles.map((r) => {
                const held = !!data?.assignments.some((a) => a.userId === m.userId && a.roleId === r.id);
                // The host keeps the owner role.
                const locked = m.isHost && (r.name === 'owner' || r.name === 'host');
                return (
                  <button key={r.id} type="button" className={`qzn-party-chip${held ? ' is-on' : ''}`} aria-pressed={held} disabled={busy || locked}
                    style={r.color ? { borderColor: r.color } : undefined} onClick={() => toggle(m.userId, r.id, held)}>
                    {r.emoji ? `${r.emoji} ` : ''}{r.name}
                  </button>
                );
              })}
            </span>
          </li>
        ))}
      </ul>
      <section className="qzn-party-stats-block">
        <h5>{t('parties.dialogs.statsTitle', 'Stats de la partie')}</h5>
        <p>{t('parties.dialogs.statsBody', 'Le classement survit aux redémarrages et réinstallations du serveur.')}</p>
        <Button size="sm" variant="danger" onClick={clearStats}>{t('parties.dialogs.clearStats', 'Effacer toutes les stats')}</Button>
      </section>
    </div>
  );
}

function GeneralAdmin({ party, onChanged }: { party: Party; onChanged: () => void }) {
  const { t } = useTranslation();
  const me = useAuthStore((st) => st.user?.id ?? null);
  const canEdit = isPartyAdmin(party, me);
  const initial = { title: party.title, capacity: party.capacity ? String(party.capacity) : '', visibility: party.visibility, description: party.description ?? '' };
  const [form, setForm] = useState(initial);
  const [busy, setBusy] = useState(false);
  const changed = form.title !== initial.title || form.capacity !== initial.capacity || form.visibility !== initial.visibility || form.description !== initial.description;
  if (!canEdit) {
    return (
      <dl className="qzn-party-general" data-testid="party-admin-general">
        <dt>{t('parties.dialogs.title', 'Titre')}</dt><dd><UserText>{party.title}</UserText></dd>
        <dt>{t('parties.dialogs.capacity', 'Capacité')}</dt><dd>{party.capacity ?? '∞'}</dd>
        <dt>{t('parties.dialogs.visibility', 'Visibilité')}</dt><dd>{party.visibility === 'public' ? t('parties.row.public', 'Publique') : t('parties.row.groupOnly', 'Réservée au groupe')}</dd>
        <dt>{t('parties.dialogs.description', 'Description')}</dt><dd>{party.description || '—'}</dd>
        <dt>{t('parties.dialogs.edit', 'Modifier')}</dt><dd>{t('parties.dialogs.editOnlyAdmin', 'Seul le host ou un admin de la party peut modifier ces paramètres.')}</dd>
      </dl>
    );
  }
  const save = async () => {
    const cap = form.capacity.trim() === '' ? 0 : /^\+?\d+$/.test(form.capacity.trim()) ? Number(form.capacity.trim()) : NaN;
    if (!Number.isSafeInteger(cap) || cap < 0) {
      showToast({ variant: 'danger', title: t('parties.dialogs.badCapacity', 'Capacité invalide'), userError: true });
      return;
    }
    setBusy(true);
    try {
      const row = await partiesApi.update(party.id, {
        title: form.title !== initial.title ? form.title : null,
        capacity: form.capacity !== initial.capacity ? cap : null,
        visibility: form.visibility !== initial.visibility ? form.visibility : null,
        description: form.description !== initial.description ? form.description : null,
      });
      showToast({ variant: 'success', title: t('parties.dialogs.saved', 'Paramètres mis à jour') });
      const p = partyFromRow(row);
      setForm({ title: p.title, capacity: p.capacity ? String(p.capacity) : '', visibility: p.visibility, description: p.description ?? '' });
      onChanged();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.saveRefused', 'Mise à jour refusée'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="qzn-party-general" data-testid="party-admin-general">
      <label>{t('parties.dialogs.title', 'Titre')} <input value={form.title} maxLength={120} onChange={(e) => setForm({ ...form, title: e.target.value })} /></label>
      <label>{t('parties.dialogs.capacityField', 'Capacité (vide ou 0 = ∞, 2-256)')} <input inputMode="numeric" value={form.capacity} onChange={(e) => setForm({ ...form, capacity: e.target.value })} /></label>
      <label>
        {t('parties.dialogs.visibility', 'Visibilité')}
        <select value={form.visibility} onChange={(e) => setForm({ ...form, visibility: e.target.value as 'group' | 'public' })}>
          <option value="group">{t('parties.row.groupOnly', 'Réservée au groupe')}</option>
          <option value="public" disabled={!party.gameSlug}>{party.gameSlug ? t('parties.row.public', 'Publique') : t('parties.dialogs.publicNeedsGame', 'Publique (jeu requis)')}</option>
        </select>
      </label>
      <label>{t('parties.dialogs.description', 'Description')} <CharacterCounter value={form.description} max={500} /><textarea value={form.description} maxLength={500} onChange={(e) => setForm({ ...form, description: e.target.value })} /></label>
      <footer>
        <Button variant="ghost" disabled={!changed || busy} onClick={() => setForm(initial)}>{t('parties.dialogs.cancel', 'Annuler')}</Button>
        <Button disabled={!changed || busy} loading={busy} onClick={save}>{t('parties.dialogs.save', 'Enregistrer')}</Button>
      </footer>
    </div>
  );
}

function OwnerAdmin({ party, onClosed }: { party: Party; onClosed: () => void }) {
  const { t } = useTranslation();
  const me = useAuthStore((st) => st.user?.id ?? null);
  const [offer, setOffer] = useState<TransferOffer | null>(null);
  const [confirmText, setConfirmText] = useState<string | null>(null);
  const host = isHost(party, me);
  // The members the party can be handed to: a failed read says why instead
  // of offering nobody, keeps those it listed, and runs again once calls
  // answer again.
  const { data, failure } = useReadAgain(() => (host ? loadMembersData(party.id) : Promise.resolve(null)), host ? party.id : null);
  if (!host) return <p className="qzn-party-empty" data-testid="party-admin-owner">{t('parties.dialogs.ownerOnly', 'Réservé au créateur (host) de la partie.')}</p>;
  const offerTo = async (userId: string, pseudo: string) => {
    const ok = await askConfirmation(t('parties.dialogs.offerConfirm', "Proposer la propriété de la partie à {{pseudo}} ?\n{{pseudo}} sera notifié et pourra accepter ou refuser ; tu restes host d'ici là.", { pseudo }));
    if (!ok) return;
    try {
      const row = await partiesApi.transferOffer(party.id, Number(userId));
      setOffer(offerOf(row));
      showToast({ variant: 'success', title: t('parties.dialogs.offerSent', 'Offre envoyée à {{pseudo}}', { pseudo }), description: t('parties.dialogs.offerSentBody', 'Il recevra une notification dans son inbox.') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.actionRefused', 'Action refusée'), description: errorText(e), userError: true });
    }
  };
  const cancelOffer = async () => {
    if (!offer) return;
    try {
      await partiesApi.transferCancel(offer.id);
      setOffer(null);
      showToast({ title: t('parties.dialogs.offerCancelled', 'Offre annulée') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.actionRefused', 'Action refusée'), description: errorText(e), userError: true });
    }
  };
  const close = async () => {
    if (confirmText !== 'FERMER') return;
    try {
      await partiesApi.close(party.id);
      showToast({ variant: 'success', title: t('parties.dialogs.closed', 'Partie fermée') });
      onClosed();
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.dialogs.closeRefused', 'Fermeture refusée'), description: errorText(e), userError: true });
    }
  };
  const others = (data?.members ?? []).filter((m) => m.userId !== party.hostUserId);
  return (
    <div className="qzn-party-owner" data-testid="party-admin-owner">
      <h5>{t('parties.dialogs.transfer', 'Transférer la propriété')}</h5>
      {offer && (
        <p data-testid="party-pending-offer">
          {t('parties.dialogs.pending', 'Offre en attente (cible : user #{{id}})', { id: offer.toUserId })} <Button size="sm" variant="ghost" onClick={cancelOffer}>{t('parties.dialogs.cancelOffer', "Annuler l'offre")}</Button>
        </p>
      )}
      {failure !== null && <p className="qzn-party-error" role="alert" data-testid="party-owner-members-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
      <ul>
        {others.map((m) => (
          <li key={m.userId}>
            <span>{m.nickname || m.pseudo}</span>
            <Button size="sm" variant="secondary" disabled={!!offer} title={offer ? t('parties.dialogs.cancelFirst', 'Annule d\'abord l\'offre en cours') : undefined} onClick={() => offerTo(m.userId, m.pseudo)} data-testid="party-offer-host" data-user-id={m.userId}>
              {t('parties.dialogs.offerHost', 'Proposer host')}
            </Button>
          </li>
        ))}
      </ul>
      <h5>{t('parties.dialogs.closeTitle', 'Fermer la partie')}</h5>
      {confirmText === null ? (
        <Button variant="danger" onClick={() => setConfirmText('')} data-testid="party-close">{t('parties.dialogs.closeButton', 'Fermer la partie…')}</Button>
      ) : (
        <label className="qzn-party-close-confirm">
          {t('parties.dialogs.closePrompt', 'Pour FERMER définitivement « {{title}} », tape FERMER en majuscules :', { title: party.title })}
          <input value={confirmText} onChange={(e) => setConfirmText(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void close()} data-testid="party-close-input" />
          <Button variant="danger" disabled={confirmText !== 'FERMER'} onClick={close} data-testid="party-close-confirm">{t('parties.dialogs.closeForGood', 'Fermer définitivement')}</Button>
        </label>
      )}
    </div>
  );
}
