// The general tab: identity, location, invitations and the danger zone.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Copy, RefreshCw, Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, CharacterCounter, Dialog, Input, TextArea } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { adminApi, groupPageApi, groupsApi, type GroupAbout, type PickedIcon } from '../api';
import { deleteNameMatches, rowToGroup } from '../logic';
import { COUNTRIES, shortInviteBase } from '../page/dialogs';
import { useGroupPermission } from '../permissions';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { EntityQrDialog } from '../../social/journals/QrCodes';
import { countryName } from '../../shell/i18n/countries';
import { EXPIRY_CHOICES, MAX_USES_CHOICES, expiryChoiceLabel, expiryText, inviteFromRow, usesText, type InviteCode } from './logic';

/** What an invitation is shared as: its link on the short invite address,
 *  or, while none is set, the code itself (this client's own address is on
 *  this computer's loopback: no friend could open it). */
export const inviteShareText = (code: string) => (shortInviteBase ? `${shortInviteBase}/i/${code}` : code);

/** The group's sheet, read once for the tab: identity shows its
 *  description, location its place. */
function useAbout(groupId: string) {
  const [about, setAbout] = useState<Partial<GroupAbout> | null>(null);
  useEffect(() => {
    let live = true;
    setAbout(null);
    groupPageApi.about(groupId).then((a) => live && setAbout(a), () => live && setAbout({}));
    return () => {
      live = false;
    };
  }, [groupId]);
  return [about, setAbout] as const;
}

function Identity({ group, current }: { group: GroupSummary; current: string | null }) {
  const { t } = useTranslation();
  const [name, setName] = useState(group.name);
  // The field shows the description the group has; an emptied field still
  // leaves it as it is.
  const [description, setDescription] = useState(current ?? '');
  const [saved, setSaved] = useState(current ?? '');
  useEffect(() => {
    setDescription(current ?? '');
    setSaved(current ?? '');
  }, [current]);
  const [icon, setIcon] = useState<PickedIcon | null>(null);
  const [busy, setBusy] = useState(false);
  const trimmed = name.trim();
  const valid = trimmed.length >= 1 && Array.from(trimmed).length <= 60;
  const newDescription = description.trim() !== '' && description.trim() !== saved.trim();
  const changed = trimmed !== group.name || newDescription || icon !== null;
  const save = async () => {
    setBusy(true);
    try {
      const row = await adminApi.update(group.id, { name: trimmed !== group.name ? trimmed : null, description: newDescription ? description.trim() : null, icon });
      const updated = rowToGroup(row);
      const { groups, actions } = useGroupsStore.getState();
      actions.setGroups(groups.map((g) => (g.id === group.id ? { ...g, ...updated, id: group.id } : g)));
      setIcon(null);
      const kept = updated.description ?? (newDescription ? description.trim() : saved);
      setSaved(kept);
      setDescription(kept);
      showToast({ title: t('groupAdminTabs.general.updated', 'Groupe mis à jour'), description: t('groupAdminTabs.general.updatedName', '« {{name}} » enregistré.', { name: updated.name || trimmed }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.general.updateFailed', 'Échec mise à jour'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };
  const pick = async () => {
    try {
      const picked = await groupsApi.pickIcon();
      if (picked) setIcon(picked);
    } catch (e) {
      showToast({ title: t('groupAdminTabs.general.updateFailed', 'Échec mise à jour'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <section className="qzn-admin-card">
      <h3>{t('groupAdminTabs.general.identity', 'Identité')}</h3>
      <Input label={t('groupAdminTabs.general.name', 'Nom')} value={name} maxLength={60} onChange={(e) => setName(e.target.value)} data-testid="admin-name" />
      <CharacterCounter value={name} max={60} />
      <TextArea label={t('groupAdminTabs.general.description', 'Description')} value={description} maxLength={240} onChange={(e) => setDescription(e.target.value)} placeholder={t('groupAdminTabs.general.descriptionHint', 'Laisser vide pour ne pas changer')} data-testid="admin-description" />
      <CharacterCounter value={description} max={240} />
      <div className="qzn-admin-row">
        <Button variant="secondary" size="sm" onClick={pick}>{t('groupAdminTabs.general.pickIcon', 'Choisir une icône')}</Button>
        {icon && <small><bdi>{icon.filename ?? t('groupAdminTabs.general.iconPicked', 'icône choisie')}</bdi></small>}
        <span className="qzn-admin-grow" />
        <Button size="sm" disabled={!changed || !valid} loading={busy} onClick={save}>{t('groupAdminTabs.save', 'Enregistrer')}</Button>
      </div>
    </section>
  );
}

function Location({ group, about, setAbout }: { group: GroupSummary; about: Partial<GroupAbout> | null; setAbout: (a: Partial<GroupAbout>) => void }) {
  const { t } = useTranslation();
  const [city, setCity] = useState('');
  const [country, setCountry] = useState('FR');
  useEffect(() => {
    setCity(about?.city ?? '');
    setCountry(about?.country || 'FR');
  }, [about?.city, about?.country]);
  if (!about) return null;
  if (about.kind === 'game' || group.kind === 'game') return <section className="qzn-admin-card"><h3>{t('groupAdminTabs.general.location', 'Localisation')}</h3><p>{t('groupAdminTabs.general.gameWorldwide', 'Les groupes-jeu sont mondiaux — pas de ville/pays.')}</p></section>;
  const changed = city.trim() !== (about.city ?? '') || country !== (about.country ?? 'FR');
  const save = async () => {
    try {
      await adminApi.setLocation(group.id, country || null, city.trim() || null);
      setAbout({ ...about, city: city.trim(), country });
      showToast({ title: t('groupAdminTabs.general.locationUpdated', 'Localisation mise à jour'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.general.updateFailed', 'Échec mise à jour'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <section className="qzn-admin-card">
      <h3>{t('groupAdminTabs.general.location', 'Localisation')}</h3>
      <div className="qzn-admin-row">
        <Input label={t('groupAdminTabs.general.city', 'Ville')} value={city} maxLength={120} onChange={(e) => setCity(e.target.value)} />
        <label className="qzn-admin-field">{t('groupAdminTabs.general.country', 'Pays')}
          <select className="qzn-input" value={country} onChange={(e) => setCountry(e.target.value)}>
            {COUNTRIES.map(([code]) => <option key={code} value={code}>{countryName(code)}</option>)}
          </select>
        </label>
        <Button size="sm" disabled={!changed} onClick={save}>{t('groupAdminTabs.save', 'Enregistrer')}</Button>
      </div>
    </section>
  );
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

function Invitations({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const canCreate = useGroupPermission(group.id, 'invite_create');
  const canManage = useGroupPermission(group.id, 'manage_guild');
  const me = useAuthStore((s) => s.user?.id ?? '');
  const [codes, setCodes] = useState<InviteCode[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [maxUses, setMaxUses] = useState<number | null>(null);
  const [expires, setExpires] = useState<number | null>(86400);
  const [shownLink, setShownLink] = useState<string | null>(null);
  const [qrOpen, setQrOpen] = useState(false);
  const byCode = !shortInviteBase;
  const copiedTitle = byCode ? t('groupInvite.codeCopied', 'Code copié') : t('groupAdminTabs.invites.linkCopied', 'Lien copié');
  const reload = useCallback(() => {
    setError(null);
    adminApi.invites(group.id).then((rows) => setCodes(rows.map(inviteFromRow)), (e) => setError(errorText(e) || t('groupAdminTabs.invites.readFailed', 'Échec lecture invitations')));
  }, [group.id, t]);
  useEffect(() => {
    if (canCreate) reload();
  }, [canCreate, reload]);
  if (!canCreate) return <section className="qzn-admin-card"><h3>{t('groupAdminTabs.invites.title', 'Invitations')}</h3><p>{t('groupAdminTabs.invites.denied', 'La permission invite_create te manque pour créer des invitations.')}</p></section>;
  const create = async () => {
    try {
      const code = inviteFromRow(await adminApi.createInvite(group.id, maxUses, expires));
      setCodes((list) => [code, ...(list ?? [])]);
      const link = inviteShareText(code.code);
      if (await copyText(link)) {
        setShownLink(null);
        showToast({ title: t('groupAdminTabs.invites.created', 'Invitation créée'), description: byCode ? t('groupInvite.createdCopied', 'Code copié dans le presse-papier.') : t('groupAdminTabs.invites.copied', 'Lien copié dans le presse-papier.'), variant: 'success' });
      } else {
        setShownLink(link);
        showToast({ title: t('groupAdminTabs.invites.created', 'Invitation créée'), description: link, variant: 'success' });
      }
    } catch (e) {
      showToast({ title: t('groupAdminTabs.invites.createFailed', 'Échec création invitation'), description: errorText(e), variant: 'danger' });
    }
  };
  const revoke = async (code: string) => {
    try {
      await adminApi.revokeInvite(group.id, code);
      setCodes((list) => (list ?? []).filter((c) => c.code !== code));
      showToast({ title: t('groupAdminTabs.invites.revoked', 'Invitation révoquée'), description: t('groupAdminTabs.invites.revokedCode', 'Le code {{code}} ne fonctionne plus.', { code }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.invites.revokeRefused', 'Révocation refusée'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <section className="qzn-admin-card" data-testid="admin-invites">
      <h3>{t('groupAdminTabs.invites.title', 'Invitations')} <button type="button" className="qzn-admin-link" aria-label={t('groupAdminTabs.invites.reload', 'Recharger')} onClick={reload}><RefreshCw size={14} /></button>
        <Button size="sm" variant="ghost" onClick={() => setQrOpen(true)} data-testid="group-qr">{t('groupAdminTabs.invites.qr', 'QR code')}</Button></h3>
      {qrOpen && <EntityQrDialog open onClose={() => setQrOpen(false)} entityType="group" entityId={group.id} title={group.name} />}
      <div className="qzn-admin-row">
        <label className="qzn-admin-field">{t('groupAdminTabs.invites.maxUses', 'Utilisations max')}
          <select className="qzn-input" value={String(maxUses)} onChange={(e) => setMaxUses(e.target.value === 'null' ? null : Number(e.target.value))}>
            {MAX_USES_CHOICES.map(([label, v]) => <option key={label} value={String(v)}>{label}</option>)}
          </select>
        </label>
        <label className="qzn-admin-field">{t('groupAdminTabs.invites.expiry', 'Expiration')}
          <select className="qzn-input" value={String(expires)} onChange={(e) => setExpires(e.target.value === 'null' ? null : Number(e.target.value))}>
            {EXPIRY_CHOICES.map(([label, v]) => <option key={label} value={String(v)}>{expiryChoiceLabel(label, v)}</option>)}
          </select>
        </label>
        <Button size="sm" onClick={create} data-testid="admin-invite-create">{t('groupAdminTabs.invites.create', 'Créer une invitation')}</Button>
      </div>
      {shownLink && <p className="qzn-admin-link-shown" data-testid="admin-invite-link">{shownLink}</p>}
      {byCode && (codes ?? []).length > 0 && <p className="qzn-admin-hint" data-testid="admin-invite-howto">{t('groupInvite.howTo', 'Partage ce code : ton ami ouvre Groupes › Code et l’y colle.')}</p>}
      {error && <p className="qzn-admin-error" dir="auto">{error}</p>}
      <ul className="qzn-admin-list">
        {(codes ?? []).map((c) => (
          <li key={c.code} data-testid="admin-invite-row" data-link={inviteShareText(c.code)}>
            <bdi><code>{inviteShareText(c.code)}</code></bdi>
            <small>{usesText(c.uses, c.maxUses)}</small>
            <small>{expiryText(c.expiresAt)}</small>
            <small><bdi>{c.creatorPseudo ?? ''}</bdi></small>
            <button type="button" className="qzn-admin-link" aria-label={byCode ? t('groupInvite.copyCode', 'Copier le code') : t('groupAdminTabs.invites.copyLink', 'Copier le lien')} title={byCode ? t('groupInvite.copyCode', 'Copier le code') : t('groupAdminTabs.invites.copyLink', 'Copier le lien')} onClick={async () => (await copyText(inviteShareText(c.code))) && showToast({ title: copiedTitle })} data-testid="admin-invite-copy"><Copy size={14} /></button>
            <button type="button" className="qzn-admin-link" aria-label={t('groupAdminTabs.invites.revoke', 'Révoquer')} disabled={!canManage && c.creatorId !== me} title={canManage ? t('groupAdminTabs.invites.revoke', 'Révoquer') : t('groupAdminTabs.invites.revokeOwnOnly', 'Tu ne peux révoquer que les invitations que tu as créées.')} onClick={() => revoke(c.code)}><Trash2 size={14} /></button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function DangerZone({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    setBusy(true);
    try {
      await groupsApi.remove(group.id, typed.trim());
      useGroupsStore.getState().actions.removeGroup(group.id);
      showToast({ title: t('groupAdminTabs.danger.deleted', 'Groupe supprimé'), description: t('groupAdminTabs.danger.deletedName', '« {{name}} » a été supprimé.', { name: group.name }), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.danger.deleteFailed', 'Échec suppression'), description: errorText(e), variant: 'danger' });
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="qzn-admin-card qzn-admin-danger">
      <h3>{t('groupAdminTabs.danger.title', 'Zone dangereuse')}</h3>
      <Button variant="danger" size="sm" onClick={() => setOpen(true)}>{t('groupAdminTabs.danger.open', 'Supprimer le groupe…')}</Button>
      <Dialog open={open} onClose={() => setOpen(false)} title={t('groupAdminTabs.danger.confirmTitle', 'Supprimer ce groupe ?')} description={t('groupAdminTabs.danger.confirmHint', 'Tape le nom exact du groupe (« {{name}} ») pour confirmer.', { name: group.name })}
        footer={<><Button variant="ghost" onClick={() => setOpen(false)}>{t('common.cancel', 'Annuler')}</Button><Button variant="danger" loading={busy} disabled={!deleteNameMatches(typed, group.name)} onClick={remove}>{t('groupAdminTabs.delete', 'Supprimer')}</Button></>}>
        <Input label={t('groupAdminTabs.danger.groupName', 'Nom du groupe')} value={typed} onChange={(e) => setTyped(e.target.value)} autoFocus />
      </Dialog>
    </section>
  );
}

export function GeneralTab({ group }: { group: GroupSummary }) {
  const [about, setAbout] = useAbout(group.id);
  // The sheet's description once read; until then (or when it cannot be
  // read) the one the group list gave.
  const current = about && 'description' in about ? about.description ?? null : typeof group.description === 'string' ? group.description : null;
  return (
    <div className="qzn-admin-stack">
      <Identity group={group} current={current} />
      <Location group={group} about={about} setAbout={setAbout} />
      <Invitations group={group} />
      <DangerZone group={group} />
    </div>
  );
}
