// The "Rôles" tab of the party's administration: the party's roles with
// their emoji, name and one toggle per permission bit, creation, renaming
// and deletion.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { EmojiPicker } from '../../social/posts/EmojiPicker';
import { roleOf, type Party, type PartyRole } from '../logic';
import { rolesApi } from './api';
import { isDeletable, NEW_ROLE_MASK, PERM_BITS, permBitText, roleName, sortedRoles, toggledMask } from './logic';
import './roles.css';

const refused = (title: string, e: unknown, durationMs?: number) =>
  showToast({ variant: 'warning', title, description: errorText(e), durationMs, userError: true });

function NameInput({ placeholder, initial = '', onDone }: { placeholder: string; initial?: string; onDone(name: string | null): void }) {
  const [value, setValue] = useState(initial);
  return (
    <input autoFocus value={value} maxLength={60} placeholder={placeholder} aria-label={placeholder} data-testid="party-role-name-input"
      onChange={(e) => setValue(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onDone(value);
        if (e.key === 'Escape') {
          e.stopPropagation();
          onDone(null);
        }
      }} />
  );
}

export function RolesTab({ party }: { party: Party }) {
  const [roles, setRoles] = useState<PartyRole[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<number | null>(null);
  const [busy, setBusy] = useState<Set<number>>(new Set());
  const { t } = useTranslation();
  const live = useRef(true);
  useEffect(() => () => { live.current = false; }, []);

  const load = useCallback(() => {
    rolesApi.roles(party.id).then(
      (rows) => { if (live.current) { setRoles(rows.map(roleOf)); setError(null); } },
      (e) => { if (live.current) { setRoles([]); setError(errorText(e)); } },
    );
  }, [party.id]);
  useEffect(load, [load]);

  // One write at a time per role: its controls stay off until it is done.
  const withRole = async (roleId: number, run: () => Promise<void>) => {
    setBusy((b) => new Set(b).add(roleId));
    try {
      await run();
    } finally {
      if (live.current) setBusy((b) => { const n = new Set(b); n.delete(roleId); return n; });
    }
  };

  const create = async (name: string | null) => {
    setCreating(false);
    if (!name?.trim()) return;
    try {
      await rolesApi.createRole(party.id, name.trim(), NEW_ROLE_MASK);
      showToast({ variant: 'success', title: t('parties.rolesTab.created', 'Rôle créé') });
      load();
    } catch (e) {
      refused(t('parties.rolesTab.createRefused', 'Création refusée'), e);
    }
  };

  const rename = (role: PartyRole) => async (name: string | null) => {
    setRenaming(null);
    const next = name?.trim() ?? '';
    if (!next || next === role.name) return;
    await withRole(role.id, async () => {
      try {
        await rolesApi.updateRole(role.id, { name: next });
        load();
      } catch (e) {
        refused(t('parties.rolesTab.renameRefused', 'Renommage refusé'), e);
      }
    });
  };

  const remove = async (role: PartyRole) => {
    if (!(await askConfirmation(t('parties.rolesTab.confirmDelete', 'Supprimer le rôle « {{name}} » ?', { name: roleName(role) })))) return;
    await withRole(role.id, async () => {
      try {
        await rolesApi.deleteRole(role.id);
        showToast({ variant: 'success', title: t('parties.rolesTab.deleted', 'Rôle supprimé') });
        load();
      } catch (e) {
        refused(t('parties.rolesTab.deleteRefused', 'Suppression refusée'), e);
      }
    });
  };

  const toggle = async (role: PartyRole, bit: number) => {
    const mask = toggledMask(role, bit);
    if (mask === null) {
      showToast({ variant: 'warning', title: t('partyPerms.hostKeepsAdmin', 'host doit garder ADMIN'), durationMs: 2000 });
      return;
    }
    const put = (permissions: number) => setRoles((list) => list.map((r) => (r.id === role.id ? { ...r, permissions } : r)));
    put(mask);
    await withRole(role.id, async () => {
      try {
        await rolesApi.updateRole(role.id, { permissions: mask });
      } catch (e) {
        if (live.current) put(role.permissions);
        refused(t('parties.rolesTab.updateRefused', 'Mise à jour refusée'), e, 3000);
      }
    });
  };

  const setEmoji = async (role: PartyRole, emoji: string) => {
    await withRole(role.id, async () => {
      try {
        await rolesApi.updateRole(role.id, { emoji });
        load();
      } catch (e) {
        refused(t('parties.rolesTab.emojiRefused', 'Emoji refusé'), e);
      }
    });
  };

  const shown = sortedRoles(roles);
  return (
    <div className="qzn-party-roles" data-testid="party-roles-tab">
      <header>
        <h5>{t('parties.rolesTab.title', 'Rôles & permissions ({{count}})', { count: shown.length })}</h5>
        {party.publicCode && <code className="qzn-party-code">{party.publicCode}</code>}
        {creating
          ? <NameInput placeholder={t('parties.rolesTab.namePlaceholder', 'Nom du rôle')} onDone={(n) => void create(n)} />
          : <Button size="sm" onClick={() => setCreating(true)} data-testid="party-role-new">{t('parties.rolesTab.newRole', 'Nouveau rôle')}</Button>}
      </header>
      {error && <p className="qzn-party-error" role="alert">{error}</p>}
      <ul>
        {shown.map((role) => {
          const locked = busy.has(role.id);
          return (
            <li key={role.id} data-testid="party-role" data-role-id={role.id} data-role-name={role.name} data-mask={role.permissions} aria-busy={locked}>
              <div className="qzn-party-role-head">
                {role.emoji
                  ? <span className="qzn-party-role-emoji">{role.emoji}</span>
                  : <span className="qzn-party-role-dot" style={role.color ? { background: role.color } : undefined} />}
                {renaming === role.id
                  ? <NameInput placeholder={t('parties.rolesTab.newNamePlaceholder', 'Nouveau nom du rôle ?')} initial={role.name} onDone={(n) => void rename(role)(n)} />
                  : <b style={role.color ? { color: role.color } : undefined}><bdi>{roleName(role)}</bdi></b>}
                {role.isDefault && <small className="qzn-party-role-default">{t('parties.rolesTab.default', 'Défaut')}</small>}
                <EmojiPicker label={t('parties.rolesTab.emoji', 'Emoji du rôle')} onPick={(c) => { if (c.kind === 'char' && !locked) void setEmoji(role, c.value); }} />
                <Button size="sm" variant="ghost" disabled={locked} onClick={() => setRenaming(role.id)}>{t('parties.rolesTab.rename', 'Renommer')}</Button>
                {isDeletable(role) && <Button size="sm" variant="ghost" disabled={locked} onClick={() => void remove(role)} data-testid="party-role-delete">{t('parties.rolesTab.delete', 'Supprimer')}</Button>}
              </div>
              <div className="qzn-party-role-bits">
                {PERM_BITS.map((b) => {
                  const { label, help } = permBitText(b);
                  return (
                    <label key={b.bit} title={help}>
                      <input type="checkbox" checked={(role.permissions & b.bit) !== 0} disabled={locked} data-bit={b.bit}
                        aria-label={t('partyPerms.cell', '{{perm}} — {{role}}', { perm: label, role: roleName(role) })} onChange={() => void toggle(role, b.bit)} />
                      {label}
                    </label>
                  );
                })}
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
