// The "Rôles" tab: the group's custom roles, their form and their members.
import { useEffect, useMemo, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { EmojiPicker } from '../../social/posts/EmojiPicker';
import type { GroupCustomRole } from '../api';
import { PERMISSION_KEYS, PERMISSION_LABEL, useGroupPermission, type PermissionKey } from '../permissions';
import { useCustomRolesStore } from '../stores/customRoles';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { NEW_ROLE_KEYS, ROLE_COLORS } from './logic';
import { refreshSharedMembers } from './sharedMembers';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';

interface Draft { name: string; color: string; emoji: string | null; permissions: string[]; autoOnJoin: boolean }
type SharedMember = { userId: string; pseudo: string; nickname?: string };

/** A permission's label in the interface language; an unknown key as it is. */
const permissionLabel = (key: string) => (key in PERMISSION_LABEL ? tr(`groupAdminTabs.permission.${key}`, PERMISSION_LABEL[key as PermissionKey]) : key);

function RoleForm({ initial, title, onClose, onSave }: { initial: Draft; title: string; onClose(): void; onSave(d: Draft): Promise<void> }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const toggle = (key: string) => setDraft((d) => ({ ...d, permissions: d.permissions.includes(key) ? d.permissions.filter((k) => k !== key) : [...d.permissions, key] }));
  const save = async () => {
    if (!draft.name.trim()) {
      setError(t('groupAdminTabs.roles.nameRequired', 'Nom requis'));
      return;
    }
    setBusy(true);
    try {
      await onSave({ ...draft, name: draft.name.trim() });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title={title} size="lg" footer={<><Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button><Button loading={busy} onClick={save} data-testid="role-save">{t('groupAdminTabs.save', 'Enregistrer')}</Button></>}>
      <div className="qzn-admin-row">
        <Input label={t('groupAdminTabs.roles.name', 'Nom')} value={draft.name} maxLength={60} error={error} onChange={(e) => { setDraft({ ...draft, name: e.target.value }); setError(null); }} data-testid="role-name" />
        <span className="qzn-admin-emoji">{draft.emoji ?? '—'}</span>
        <EmojiPicker label={t('groupAdminTabs.roles.emoji', 'Emoji du rôle')} onPick={(c) => c.kind === 'char' && setDraft((d) => ({ ...d, emoji: c.value }))} />
        {draft.emoji && <Button size="sm" variant="ghost" onClick={() => setDraft({ ...draft, emoji: null })}>{t('groupAdminTabs.roles.removeEmoji', 'Retirer')}</Button>}
      </div>
      <div className="qzn-admin-row" role="radiogroup" aria-label={t('groupAdminTabs.roles.color', 'Couleur')}>
        {ROLE_COLORS.map((c) => (
          <button key={c} type="button" role="radio" aria-checked={draft.color === c} aria-label={c} className={`qzn-admin-swatch${draft.color === c ? ' on' : ''}`} style={{ background: c }} onClick={() => setDraft({ ...draft, color: c })} />
        ))}
      </div>
      <p><strong>{t('groupAdminTabs.roles.permissions', 'Permissions')}</strong> <small>{draft.permissions.length} / {PERMISSION_KEYS.length}</small></p>
      <div className="qzn-admin-checks">
        {PERMISSION_KEYS.map(([key]) => (
          <label key={key}><input type="checkbox" checked={draft.permissions.includes(key)} onChange={() => toggle(key)} data-key={key} /> {permissionLabel(key)}</label>
        ))}
      </div>
      <label><input type="checkbox" checked={draft.autoOnJoin} onChange={(e) => setDraft({ ...draft, autoOnJoin: e.target.checked })} /> {t('groupAdminTabs.roles.autoOnJoin', 'Assigner automatiquement à tout nouveau membre')}</label>
    </Dialog>
  );
}

function RoleMembers({ group, role, onClose }: { group: GroupSummary; role: GroupCustomRole; onClose(): void }) {
  const { t } = useTranslation();
  const shared = useGroupsStore((s) => s.membersByGroup[group.id]) as SharedMember[] | undefined;
  const held = useCustomRolesStore((s) => s.memberAssignmentsByGroup[group.id]);
  const actions = useCustomRolesStore((s) => s.actions);
  const members = useMemo(() => [...(shared ?? [])].sort((a, b) => a.pseudo.localeCompare(b.pseudo)), [shared]);
  useEffect(() => {
    refreshSharedMembers(group.id).catch(() => undefined);
  }, [group.id]);
  // Only members whose assignments are not known yet are loaded.
  useEffect(() => {
    const known = useCustomRolesStore.getState().memberAssignmentsByGroup[group.id] ?? {};
    for (const m of members) if (!known[m.userId]) actions.loadMemberAssignments(group.id, m.userId).catch(() => undefined);
  }, [members, group.id, actions]);
  // A box shows the wanted state while its call runs, and goes back if the call fails.
  const [pending, setPending] = useState<Record<string, boolean>>({});
  const toggle = async (userId: string, on: boolean) => {
    if (userId in pending) return;
    setPending((p) => ({ ...p, [userId]: !on }));
    try {
      if (on) await actions.unassign(group.id, role.id, userId);
      else await actions.assign(group.id, role.id, userId);
    } catch (e) {
      showToast({ title: on ? t('groupAdminTabs.roles.unassignFailed', 'Retrait impossible') : t('groupAdminTabs.roles.assignFailed', 'Assignation impossible'), description: errorText(e), variant: 'danger' });
    } finally {
      setPending((p) => {
        const rest = { ...p };
        delete rest[userId];
        return rest;
      });
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('groupAdminTabs.roles.membersTitle', 'Membres — {{name}}', { name: role.name })}>
      {members.length === 0 ? <p>{t('groupAdminTabs.roles.noMembers', 'Aucun membre chargé pour ce groupe.')}</p> : (
        <ul className="qzn-admin-list" data-testid="role-members">
          {members.map((m) => {
            const on = (held?.[m.userId] ?? []).includes(role.id);
            return (
              <li key={m.userId}>
                <label className="qzn-admin-grow"><input type="checkbox" checked={pending[m.userId] ?? on} aria-busy={m.userId in pending} onChange={() => toggle(m.userId, on)} data-user-id={m.userId} /> <bdi>{m.nickname || m.pseudo}</bdi> <small><bdi>@{m.pseudo}</bdi></small></label>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}

export function RolesTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const canManage = useGroupPermission(group.id, 'manage_roles');
  const roles = useCustomRolesStore((s) => s.rolesByGroup[group.id]);
  const loading = useCustomRolesStore((s) => s.loadingByGroup[group.id]);
  const actions = useCustomRolesStore((s) => s.actions);
  const [form, setForm] = useState<{ role: GroupCustomRole | null } | null>(null);
  const [members, setMembers] = useState<GroupCustomRole | null>(null);
  const [removing, setRemoving] = useState<GroupCustomRole | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => {
    actions.load(group.id).then(() => setFailed(null), (e) => setFailed(errorText(e)));
  }, [group.id, actions]);
  const save = async (d: Draft) => {
    const role = form?.role;
    try {
      if (role) {
        await actions.update(role.id, { name: d.name, color: d.color, permissions: d.permissions, autoOnJoin: d.autoOnJoin, emoji: d.emoji ?? '' });
        showToast({ title: t('groupAdminTabs.roles.updated', 'Rôle mis à jour'), variant: 'success' });
      } else {
        await actions.create(group.id, { name: d.name, color: d.color, permissions: d.permissions, autoOnJoin: d.autoOnJoin, emoji: d.emoji });
        showToast({ title: t('groupAdminTabs.roles.created', 'Rôle créé'), variant: 'success' });
      }
      setForm(null);
    } catch (e) {
      showToast({ title: role ? t('groupAdminTabs.roles.updateFailed', 'Mise à jour impossible') : t('groupAdminTabs.roles.createFailed', 'Création impossible'), description: errorText(e), variant: 'danger' });
    }
  };
  const remove = async (role: GroupCustomRole) => {
    try {
      await actions.remove(group.id, role.id);
      setRemoving(null);
      showToast({ title: t('groupAdminTabs.roles.deleted', 'Rôle supprimé'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.roles.deleteFailed', 'Suppression impossible'), description: errorText(e), variant: 'danger' });
    }
  };
  if (failed && !roles) return <EmptyState title={t('groupAdminTabs.roles.loadFailed', 'Impossible de charger les rôles')} description={failed} />;
  return (
    <div className="qzn-admin-stack" data-testid="admin-roles">
      <div className="qzn-admin-row">
        <h3 className="qzn-admin-grow">{t('groupAdminTabs.roles.title', 'Rôles personnalisés & permissions fines')}</h3>
        {canManage && <Button size="sm" onClick={() => setForm({ role: null })} data-testid="role-new">{t('groupAdminTabs.roles.new', 'Nouveau rôle')}</Button>}
      </div>
      {loading && !roles && <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>}
      {roles && roles.length === 0 && <EmptyState title={t('groupAdminTabs.roles.none', 'Aucun rôle personnalisé')} />}
      <ul className="qzn-admin-list">
        {(roles ?? []).map((r) => (
          <li key={r.id} data-testid="role-row" data-role-name={r.name}>
            <span className="qzn-admin-dot" style={{ background: r.color }}>{r.emoji ?? ''}</span>
            <span className="qzn-admin-grow">
              <strong><bdi>{r.name}</bdi></strong> <small>{t('groupAdminTabs.roles.permissionCount', { count: r.permissions.length, defaultValue_one: '{{count}} permission', defaultValue_other: '{{count}} permissions' })} · {t('groupAdminTabs.roles.memberCount', { count: r.memberCount, defaultValue_one: '{{count}} membre', defaultValue_other: '{{count}} membres' })}</small>
              <br />
              <small className="qzn-admin-muted">{r.permissions.map(permissionLabel).join(', ')}</small>
            </span>
            {canManage && (
              <>
                <Button size="sm" variant="ghost" onClick={() => setMembers(r)}>{t('groupAdminTabs.roles.manageMembers', 'Gérer les membres')}</Button>
                <Button size="sm" variant="secondary" onClick={() => setForm({ role: r })}>{t('groupAdminTabs.roles.edit', 'Modifier')}</Button>
                <Button size="sm" variant="danger" onClick={() => setRemoving(r)}>{t('groupAdminTabs.delete', 'Supprimer')}</Button>
              </>
            )}
          </li>
        ))}
      </ul>
      {form && (
        <RoleForm
          title={form.role ? t('groupAdminTabs.roles.editTitle', 'Modifier « {{name}} »', { name: form.role.name }) : t('groupAdminTabs.roles.new', 'Nouveau rôle')}
          initial={form.role ? { name: form.role.name, color: form.role.color, emoji: form.role.emoji, permissions: form.role.permissions, autoOnJoin: form.role.autoOnJoin } : { name: '', color: '#3b82f6', emoji: null, permissions: NEW_ROLE_KEYS, autoOnJoin: false }}
          onClose={() => setForm(null)}
          onSave={save}
        />
      )}
      {members && <RoleMembers group={group} role={members} onClose={() => setMembers(null)} />}
      {removing && (
        <Dialog open onClose={() => setRemoving(null)} title={t('groupAdminTabs.roles.deleteTitle', 'Supprimer le rôle')} description={t('groupAdminTabs.roles.deleteHint', { name: removing.name, count: removing.memberCount, defaultValue_one: '"{{name}}" sera supprimé ; {{count}} assignation seront retirées.', defaultValue_other: '"{{name}}" sera supprimé ; {{count}} assignations seront retirées.' })}
          footer={<><Button variant="ghost" onClick={() => setRemoving(null)}>{t('common.cancel', 'Annuler')}</Button><Button variant="danger" onClick={() => remove(removing)}>{t('groupAdminTabs.delete', 'Supprimer')}</Button></>} />
      )}
    </div>
  );
}
