// "Paramètres du channel": surfaces, minimum roles, the per-role matrix and
// the radio effect; and "Supprimer #name", which shows who is viewing the
// channel and can warn them with a post in the channel first.
import { useEffect, useState } from 'react';
import { Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, Spinner } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useGroupsStore } from '../stores/groups';
import { useChannelSettingsStore } from '../stores/channelSettings';
import { useGroupPermission } from '../permissions';
import type { GroupCustomRole } from '../../generated/groups.records';
import { channelsApi } from './api';
import {
  channelNumber, DEFAULT_SETTINGS, MIN_ROLES, noPerms, PERM_COLUMNS, permColumnLabel, permRowFromRow, restrictedColumns, roleLabel, surfaceLabel, toggledMatrix, WARNING_MAX,
  type Channel, type ChannelSettings, type MinRole, type PermKey, type PermRow, type Surface,
} from './logic';
import { useTranslation } from 'react-i18next';

interface RoleRef { id: string; name: string; color: string | null }
const roleOf = (r: GroupCustomRole): RoleRef => ({ id: String(r.id), name: r.name, color: r.color });

const SWITCHES: [keyof ChannelSettings, Surface][] = [['allowChat', 'chat'], ['allowVoice', 'voice'], ['allowStream', 'stream']];
const MINIMUMS: [keyof ChannelSettings, string, keyof ChannelSettings][] = [
  ['minRoleRead', 'Lire le chat', 'allowChat'], ['minRoleWrite', 'Écrire dans le chat', 'allowChat'],
  ['minRoleVoice', 'Rejoindre le vocal', 'allowVoice'], ['minRoleStream', 'Lancer un stream', 'allowStream'],
];

function Matrix({ channelId, roles, rows, setRows }: { channelId: string; roles: RoleRef[]; rows: PermRow[]; setRows(r: PermRow[]): void }) {
  const { t } = useTranslation();
  const restricted = restrictedColumns(rows);
  const tick = async (roleId: string, key: PermKey) => {
    const before = rows;
    const after = toggledMatrix(rows, roleId, key);
    setRows(after);
    const row = after.find((r) => r.role_id === roleId) ?? noPerms(roleId);
    try {
      await channelsApi.setPerms(channelId, roleId, { canView: row.can_view, canSend: row.can_send, canVoice: row.can_voice, canStream: row.can_stream });
    } catch (e) {
      setRows(before);
      showToast({ variant: 'danger', title: t('groupChannels.settings.updateRefused', 'Mise à jour refusée'), description: errorText(e), userError: true });
    }
  };
  if (!roles.length) return <p className="qzn-gp-empty">{t('groupChannels.settings.noCustomRoles', 'Aucun rôle personnalisé')}</p>;
  return (
    <table className="qzn-ch-matrix" data-testid="channel-perm-matrix">
      <thead>
        <tr>
          <th>{t('groupChannels.settings.role', 'Rôle')}</th>
          {PERM_COLUMNS.map(([k, label]) => <th key={k}>{permColumnLabel(k, label)}{restricted.has(k) && <small className="qzn-ch-restricted"> {t('groupChannels.settings.restricted', 'restreint')}</small>}</th>)}
        </tr>
      </thead>
      <tbody>
        {roles.map((role) => {
          const row = rows.find((r) => r.role_id === role.id) ?? noPerms(role.id);
          return (
            <tr key={role.id}>
              <th scope="row" style={role.color ? { color: role.color } : undefined}><bdi>{role.name}</bdi></th>
              {PERM_COLUMNS.map(([k, label]) => (
                <td key={k}><input type="checkbox" aria-label={t('groupChannels.settings.cell', '{{perm}} — {{role}}', { perm: permColumnLabel(k, label), role: role.name })} checked={row[k]} onChange={() => void tick(role.id, k)} /></td>
              ))}
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

export function ChannelSettingsDialog({ groupId, channel, onClose, onDeleted }: { groupId: string; channel: Channel; onClose(): void; onDeleted(): void }) {
  const { t } = useTranslation();
  const store = useChannelSettingsStore((s) => s.actions);
  const canDelete = useGroupPermission(groupId, 'manage_channels');
  const [draft, setDraft] = useState<ChannelSettings | null>(null);
  const [roles, setRoles] = useState<RoleRef[]>([]);
  const [rows, setRows] = useState<PermRow[]>([]);
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState(false);
  useEffect(() => {
    let live = true;
    Promise.all([store.load(channel.id), channelsApi.customRoles(groupId), channelsApi.perms(channel.id)]).then(
      ([s, r, p]) => {
        if (!live) return;
        setDraft(s);
        setRoles(r.map(roleOf));
        setRows(p.map(permRowFromRow));
      },
      (e) => {
        if (!live) return;
        showToast({ variant: 'danger', title: t('groupChannels.settings.loadFailed', 'Impossible de charger les paramètres'), description: errorText(e) });
        setDraft(useChannelSettingsStore.getState().settingsByChannel[channel.id] ?? DEFAULT_SETTINGS);
      },
    );
    return () => {
      live = false;
    };
  }, [channel.id, groupId, store]);
  const save = async () => {
    if (!draft) return;
    setSaving(true);
    try {
      await store.update(channel.id, draft);
      showToast({ variant: 'success', title: t('groupChannels.settings.saved', 'Paramètres enregistrés') });
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupChannels.settings.saveFailed', 'Enregistrement impossible'), description: errorText(e) });
    } finally {
      setSaving(false);
    }
  };
  const patch = (p: Partial<ChannelSettings>) => setDraft((d) => (d ? { ...d, ...p } : d));
  if (deleting) return <DeleteChannelDialog channel={channel} onClose={() => setDeleting(false)} onDeleted={() => { onClose(); onDeleted(); }} />;
  return (
    <Dialog open onClose={onClose} size="lg" title={t('groupChannels.settings.title', 'Paramètres du channel — {{name}}', { name: channel.name })} footer={
      <>
        {canDelete && <Button variant="danger" leftIcon={<Trash2 size={14} />} onClick={() => setDeleting(true)} data-testid="channel-delete-open">{t('groupChannels.delete', 'Supprimer')}</Button>}
        <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
        <Button loading={saving} disabled={!draft} onClick={() => void save()} data-testid="channel-settings-save">{t('groupChannels.save', 'Enregistrer')}</Button>
      </>
    }>
      {!draft ? <Spinner /> : (
        <div className="qzn-ch-settings" data-testid="channel-settings">
          <section>
            <h4>{t('groupChannels.settings.surfaces', 'Surfaces')}</h4>
            {SWITCHES.map(([k, surface]) => (
              <label key={k} className="qzn-row"><input type="checkbox" checked={draft[k] as boolean} onChange={(e) => patch({ [k]: e.target.checked })} /> {surfaceLabel(surface)}</label>
            ))}
          </section>
          <section>
            <h4>{t('groupChannels.settings.minimum', 'Grade minimum')}</h4>
            {MINIMUMS.map(([k, label, surface]) => (
              <label key={k} className="qzn-ch-min">
                {t(`groupChannels.settings.min.${k}`, label)}
                <select value={draft[k] as MinRole} disabled={!draft[surface]} onChange={(e) => patch({ [k]: e.target.value as MinRole })}>
                  {MIN_ROLES.map(([v]) => <option key={v} value={v}>{roleLabel(v)}</option>)}
                </select>
              </label>
            ))}
          </section>
          <section>
            <h4>{t('groupChannels.settings.perRole', 'Permissions par rôle')}</h4>
            <p><small>{t('groupChannels.settings.perRoleHint', 'Par défaut tout le monde ; cocher des rôles réserve la capacité à leurs membres. Le propriétaire, les admins et les gestionnaires de channels passent toujours.')}</small></p>
            <Matrix channelId={channel.id} roles={roles} rows={rows} setRows={setRows} />
          </section>
          <section>
            <h4>{t('groupChannels.settings.radio', 'Effet radio')}</h4>
            <label className="qzn-row">
              <input type="checkbox" checked={draft.radioEffect} onChange={(e) => patch({ radioEffect: e.target.checked })} />
              {t('groupChannels.settings.radioHint', 'Les voix passent par un filtre talkie-walkie et les clics de push-to-talk s’entendent dans tout le salon.')}
            </label>
          </section>
        </div>
      )}
    </Dialog>
  );
}

interface Viewer { userId: string; pseudo: string }

export function DeleteChannelDialog({ channel, onClose, onDeleted }: { channel: Channel; onClose(): void; onDeleted(): void }) {
  const { t } = useTranslation();
  const [present, setPresent] = useState<Viewer[] | null>(null);
  const [warning, setWarning] = useState('');
  const [warned, setWarned] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    channelsApi.occupancy(channel.id).then(
      (v) => live && setPresent(v.map((r) => ({ userId: String(r.userId), pseudo: r.pseudo }))),
      () => live && setPresent([]),
    );
    return () => {
      live = false;
    };
  }, [channel.id]);
  const warn = async () => {
    const id = channelNumber(channel.id);
    const text = warning.trim();
    if (id === null || !text) return;
    try {
      await channelsApi.post(id, text);
      setWarned(true);
      showToast({ variant: 'success', title: t('groupChannels.removal.warned', 'Avertissement posté') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupChannels.removal.warnFailed', 'Avertissement impossible'), description: errorText(e) });
    }
  };
  const remove = async () => {
    setBusy(true);
    try {
      await channelsApi.remove(channel.id);
      showToast({ variant: 'success', title: t('groupChannels.removal.deleted', 'Channel #{{name}} supprimé', { name: channel.name }) });
      if (useGroupsStore.getState().activeChannelId === channel.id) useGroupsStore.getState().actions.setActiveChannel(null);
      onDeleted();
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupChannels.removal.failed', 'Suppression impossible'), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('groupChannels.removal.title', 'Supprimer #{{name}}', { name: channel.name })} footer={
      <>
        <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
        <Button variant="danger" loading={busy} onClick={() => void remove()} data-testid="channel-delete-confirm">{t('groupChannels.removal.confirm', 'Supprimer définitivement')}</Button>
      </>
    }>
      <div className="qzn-ch-form" data-testid="channel-delete">
        {!present ? <Spinner /> : !present.length ? <p>{t('groupChannels.removal.nobody', 'Personne présente actuellement.')}</p> : (
          <>
            <p data-testid="channel-present">{t('groupChannels.removal.present', { count: present.length, names: present.map((p) => p.pseudo).join(', '), defaultValue_one: '{{count}} personne présente dans ce channel : {{names}}', defaultValue_other: '{{count}} personnes présentes dans ce channel : {{names}}' })}</p>
            <label htmlFor="channel-warning">{t('groupChannels.removal.warning', 'Avertissement (facultatif)')}</label>
            <textarea id="channel-warning" rows={3} maxLength={WARNING_MAX} value={warning} onChange={(e) => setWarning(e.target.value)} placeholder={t('groupChannels.removal.warningPlaceholder', 'Ce channel va être supprimé…')} />
            <Button variant="ghost" disabled={!warning.trim()} onClick={() => void warn()} data-testid="channel-warn">{warned ? t('groupChannels.removal.resend', 'Avertissement envoyé — renvoyer') : t('groupChannels.removal.post', 'Poster l’avertissement')}</Button>
          </>
        )}
      </div>
    </Dialog>
  );
}
