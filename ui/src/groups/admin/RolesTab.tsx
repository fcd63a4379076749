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

interface Draft { name: string; color: string; emoji: string | null; permissions: string[]; autoOnJoin: boolean }
type SharedMember = { userId: string; pseudo: string; nickname?: string };

function RoleForm({ initial, title, onClose, onSave }: { initial: Draft; title: string; onClose(): void; onSave(d: Draft): Promise<void> }) {
  const [draft, setDraft] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const toggle = (key: string) => setDraft((d) => ({ ...d, permissions: d.permissions.includes(key) ? d.permissions.filter((k) => k !== key) : [...d.permissions, key] }));
  const save = async () => {
    if (!draft.name.trim()) {
      setError('Nom requis');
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
    <Dialog open onClose={onClose} title={title} size="lg" footer={<><Button variant="ghost" onClick={onClose}>Annuler</Button><Button loading={busy} onClick={save} data-testid="role-save">Enregistrer</Button></>}>
      <div className="qzn-admin-row">
        <Input label="Nom" value={draft.name} maxLength={60} error={error} onChange={(e) => { setDraft({ ...draft, name: e.target.value }); setError(null); }} data-testid="role-name" />
        <span className="qzn-admin-emoji">{draft.emoji ?? '—'}</span>
        <EmojiPicker label="Emoji du rôle" onPick={(c) => c.kind === 'char' && setDraft((d) => ({ ...d, emoji: c.value }))} />
        {draft.emoji && <Button size="sm" variant="ghost" onClick={() => setDraft({ ...draft, emoji: null })}>Retirer</Button>}
      </div>
      <div className="qzn-admin-row" role="radiogroup" aria-label="Couleur">
        {ROLE_COLORS.map((c) => (
          <button key={c} type="button" role="radio" aria-checked={draft.color === c} aria-label={c} className={`qzn-admin-swatch${draft.color === c ? ' on' : ''}`} style={{ background: c }} onClick={() => setDraft({ ...draft, color: c })} />
        ))}
      </div>
      <p><strong>Permissions</strong> <small>{draft.permissions.length} / {PERMISSION_KEYS.length}</small></p>
      <div className="qzn-admin-checks">
        {PERMISSION_KEYS.map(([key, label]) => (
          <label key={key}><input type="checkbox" checked={draft.permissions.includes(key)} onChange={() => toggle(key)} data-key={key} /> {label}</label>
        ))}
      </div>
      <label><input type="checkbox" checked={draft.autoOnJoin} onChange={(e) => setDraft({ ...draft, autoOnJoin: e.target.checked })} /> Assigner automatiquement à tout nouveau membre</label>
    </Dialog>
  );
}

function RoleMembers({ group, role, onClose }: { group: GroupSummary; role: GroupCustomRole; onClose(): void }) {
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
      showToast({ title: on ? 'Retrait impossible' : 'Assignation impossible', description: errorText(e), variant: 'danger' });
    } finally {
      setPending((p) => {
        const rest = { ...p };
        delete rest[userId];
        return rest;
      });
    }
  };
  return (
    <Dialog open onClose={onClose} title={`Membres — ${role.name}`}>
      {members.length === 0 ? <p>Aucun membre chargé pour ce groupe.</p> : (
        <ul className="qzn-admin-list" data-testid="role-members">
          {members.map((m) => {
            const on = (held?.[m.userId] ?? []).includes(role.id);
            return (
              <li key={m.userId}>
                <label className="qzn-admin-grow"><input type="checkbox" checked={pending[m.userId] ?? on} aria-busy={m.userId in pending} onChange={() => toggle(m.userId, on)} data-user-id={m.userId} /> {m.nickname || m.pseudo} <small><bdi>@{m.pseudo}</bdi></small></label>
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}

export function RolesTab({ group }: { group: GroupSummary }) {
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
        showToast({ title: 'Rôle mis à jour', variant: 'success' });
      } else {
        await actions.create(group.id, { name: d.name, color: d.color, permissions: d.permissions, autoOnJoin: d.autoOnJoin, emoji: d.emoji });
        showToast({ title: 'Rôle créé', variant: 'success' });
      }
      setForm(null);
    } catch (e) {
      showToast({ title: role ? 'Mise à jour impossible' : 'Création impossible', description: errorText(e), variant: 'danger' });
    }
  };
  const remove = async (role: GroupCustomRole) => {
    try {
      await actions.remove(group.id, role.id);
      setRemoving(null);
      showToast({ title: 'Rôle supprimé', variant: 'success' });
    } catch (e) {
      showToast({ title: 'Suppression impossible', description: errorText(e), variant: 'danger' });
    }
  };
  if (failed && !roles) return <EmptyState title="Impossible de charger les rôles" description={failed} />;
  return (
    <div className="qzn-admin-stack" data-testid="admin-roles">
      <div className="qzn-admin-row">
        <h3 className="qzn-admin-grow">Rôles personnalisés & permissions fines</h3>
        {canManage && <Button size="sm" onClick={() => setForm({ role: null })} data-testid="role-new">Nouveau rôle</Button>}
      </div>
      {loading && !roles && <p>Chargement…</p>}
      {roles && roles.length === 0 && <EmptyState title="Aucun rôle personnalisé" />}
      <ul className="qzn-admin-list">
        {(roles ?? []).map((r) => (
          <li key={r.id} data-testid="role-row" data-role-name={r.name}>
            <span className="qzn-admin-dot" style={{ background: r.color }}>{r.emoji ?? ''}</span>
            <span className="qzn-admin-grow">
              <strong>{r.name}</strong> <small>{r.permissions.length} permission{r.permissions.length > 1 ? 's' : ''} · {r.memberCount} membre{r.memberCount > 1 ? 's' : ''}</small>
              <br />
              <small className="qzn-admin-muted">{r.permissions.map((k) => PERMISSION_LABEL[k as PermissionKey] ?? k).join(', ')}</small>
            </span>
            {canManage && (
              <>
                <Button size="sm" variant="ghost" onClick={() => setMembers(r)}>Gérer les membres</Button>
                <Button size="sm" variant="secondary" onClick={() => setForm({ role: r })}>Modifier</Button>
                <Button size="sm" variant="danger" onClick={() => setRemoving(r)}>Supprimer</Button>
              </>
            )}
          </li>
        ))}
      </ul>
      {form && (
        <RoleForm
          title={form.role ? `Modifier « ${form.role.name} »` : 'Nouveau rôle'}
          initial={form.role ? { name: form.role.name, color: form.role.color, emoji: form.role.emoji, permissions: form.role.permissions, autoOnJoin: form.role.autoOnJoin } : { name: '', color: '#3b82f6', emoji: null, permissions: NEW_ROLE_KEYS, autoOnJoin: false }}
          onClose={() => setForm(null)}
          onSave={save}
        />
      )}
      {members && <RoleMembers group={group} role={members} onClose={() => setMembers(null)} />}
      {removing && (
        <Dialog open onClose={() => setRemoving(null)} title="Supprimer le rôle" description={`"${removing.name}" sera supprimé ; ${removing.memberCount} assignation${removing.memberCount > 1 ? 's' : ''} seront retirées.`}
          footer={<><Button variant="ghost" onClick={() => setRemoving(null)}>Annuler</Button><Button variant="danger" onClick={() => remove(removing)}>Supprimer</Button></>} />
      )}
    </div>
  );
}
