// "Permissions" of one party channel: which roles a capability is reserved
// to. One row per role, one column per capability; a ticked box reserves
// the capability to the roles ticked in its column.
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Dialog, Spinner } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { roleOf, type PartyRole } from '../logic';
import { rolesApi } from './api';
import { CAP_COLUMNS, capLabel, capRowOf, roleName, noCaps, restrictedCaps, sortedRoles, toggledCaps, type CapKey, type CapRow } from './logic';
import './roles.css';
import { useTranslation } from 'react-i18next';

export interface ChannelPermsEditorProps { partyId: number; channelId: number; channelName: string; onClose: () => void }

export function ChannelPermsTable({ partyId, channelId }: { partyId: number; channelId: number }) {
  const { t } = useTranslation();
  const [roles, setRoles] = useState<PartyRole[] | null>(null);
  const [rows, setRows] = useState<CapRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    Promise.all([rolesApi.roles(partyId), rolesApi.channelPerms(channelId)]).then(
      ([r, p]) => {
        if (!live) return;
        setRoles(sortedRoles(r.map(roleOf)));
        setRows(p.map(capRowOf));
        setError(null);
      },
      (e) => { if (live) { setRoles([]); setError(errorText(e)); } },
    );
    return () => { live = false; };
  }, [partyId, channelId]);

  const tick = async (roleId: number, key: CapKey) => {
    const before = rows;
    const after = toggledCaps(rows, roleId, key);
    setRows(after);
    const row = after.find((r) => r.roleId === roleId) ?? noCaps(roleId);
    try {
      await rolesApi.setChannelPerms(channelId, roleId, { canView: row.can_view, canSend: row.can_send, canVoice: row.can_voice, canStream: row.can_stream });
    } catch (e) {
      setRows(before);
      showToast({ variant: 'warning', title: t('partyPerms.updateRefused', 'Mise à jour refusée'), description: errorText(e), userError: true });
    }
  };

  if (roles === null) return <Spinner />;
  const restricted = restrictedCaps(rows);
  return (
    <div className="qzn-party-channel-perms" data-testid="party-channel-perms">
      <p>{t('partyPerms.hint', 'Défaut = tout le monde. Coche un ou plusieurs rôles pour une capacité → seuls leurs porteurs y auront accès. Owner, admin et « Gérer channels » passent toujours.')}</p>
      {error && <p className="qzn-party-error" role="alert" dir="auto">{error}</p>}
      {!roles.length ? (
        <p className="qzn-party-empty">{t('partyPerms.noRoles', "Aucun rôle. Crée des rôles dans l'onglet « Rôles » pour restreindre l'accès.")}</p>
      ) : (
        <table>
          <thead>
            <tr>
              <th>{t('partyPerms.role', 'Rôle')}</th>
              {CAP_COLUMNS.map(([k, label]) => (
                <th key={k} data-cap={k}>{capLabel(k, label)}{restricted.has(k) && <small className="qzn-party-restricted"> {t('partyPerms.restricted', 'restreint')}</small>}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {roles.map((role) => {
              const row = rows.find((r) => r.roleId === role.id) ?? noCaps(role.id);
              return (
                <tr key={role.id} data-role-name={role.name}>
                  <th scope="row" style={role.color ? { color: role.color } : undefined}>{role.emoji ? `${role.emoji} ` : ''}<bdi>{roleName(role)}</bdi></th>
                  {CAP_COLUMNS.map(([k, label]) => (
                    <td key={k}>
                      <input type="checkbox" aria-label={t('partyPerms.cell', '{{perm}} — {{role}}', { perm: capLabel(k, label), role: roleName(role) })} data-cap={k} checked={row[k]} onChange={() => void tick(role.id, k)} />
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </div>
  );
}

export function ChannelPermsEditor({ partyId, channelId, channelName, onClose }: ChannelPermsEditorProps) {
  const { t } = useTranslation();
  return (
    <Dialog open onClose={onClose} title={t('partyPerms.title', 'Permissions — #{{name}}', { name: channelName })} size="lg">
      <ChannelPermsTable partyId={partyId} channelId={channelId} />
    </Dialog>
  );
}
