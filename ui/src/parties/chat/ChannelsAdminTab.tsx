// The administration dialog's "Channels" tab: the party's channels as a flat
// list with their kinds, to create, rename, delete and restrict them.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { EmojiText } from '../../groups/channels/emoji';
import { chatApi } from './api';
import { NewChannelForm } from './ChannelForms';
import { channelName, channelsFromRows, kindLabel, type PartyChannel } from './logic';
import { grants, PERM } from '../logic';
import { ChannelPermsEditor } from '../roles';

const fail = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

export function ChannelsAdminTab({ partyId, mask }: { partyId: number; mask: number }) {
  const [channels, setChannels] = useState<PartyChannel[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [perms, setPerms] = useState<PartyChannel | null>(null);
  const { t } = useTranslation();
  const load = useCallback(() => {
    chatApi.channels(partyId).then(
      (rows) => { setChannels(channelsFromRows(rows)); setError(null); },
      (e) => { setChannels([]); setError(errorText(e)); },
    );
  }, [partyId]);
  useEffect(load, [load]);
  const sorted = [...(channels ?? [])].sort((a, b) => a.position - b.position || a.id - b.id);

  const rename = async (ch: PartyChannel) => {
    const name = window.prompt(t('parties.view.newName', 'Nouveau nom ?'), ch.name)?.trim();
    if (!name || name === ch.name) return;
    try {
      await chatApi.renameChannel(ch.id, { name, emoji: ch.emoji, color: ch.color });
      showToast({ variant: 'success', title: t('parties.view.renamed', 'Channel renommé') });
      load();
    } catch (e) {
      fail(t('parties.chat.renameRefused', 'Renommage refusé'), e);
    }
  };
  const remove = async (ch: PartyChannel) => {
    if (!(await askConfirmation(t('parties.view.confirmDelete', 'Supprimer « {{name}} » ?', { name: channelName(ch) })))) return;
    try {
      await chatApi.deleteChannel(ch.id);
      showToast({ variant: 'success', title: t('parties.chat.channelDeleted', 'Channel supprimé') });
      load();
    } catch (e) {
      fail(t('parties.chat.deleteRefused', 'Suppression refusée'), e);
    }
  };
  return (
    <div className="qzn-pch-admin" data-testid="party-admin-channels">
      <header>
        <h5>{t('parties.view.channelsCount', 'Channels ({{count}})', { count: sorted.length })}</h5>
        <Button size="sm" onClick={() => setCreating(true)} disabled={creating}>{t('parties.chat.newChannel', 'Nouveau channel')}</Button>
      </header>
      {creating && <NewChannelForm partyId={partyId} categoryId={null} canDedicated={grants(mask, PERM.MANAGE_SERVER)} onDone={(made) => { setCreating(false); if (made) load(); }} />}
      {error && <p className="qzn-party-error" role="alert">{error}</p>}
      {channels && !sorted.length && <p className="qzn-party-empty">{t('parties.chat.noChannel', 'Aucun channel.')}</p>}
      <ul>
        {sorted.map((ch) => (
          <li key={ch.id} data-testid="party-admin-channel" data-channel-id={ch.id}>
            {ch.emoji && <EmojiText value={ch.emoji} size={15} />}
            <bdi className="qzn-pch-name" style={ch.color ? { color: ch.color } : undefined}>{channelName(ch)}</bdi>
            <small>{kindLabel(ch.kind)}</small>
            {ch.isDefault && <small className="qzn-pch-default">{t('parties.view.default', 'Défaut')}</small>}
            <span className="qzn-pch-admin-actions">
              <Button size="sm" variant="ghost" onClick={() => void rename(ch)}>{t('parties.chat.rename', 'Renommer')}</Button>
              <Button size="sm" variant="ghost" onClick={() => setPerms(ch)}>{t('parties.chat.permissions', 'Permissions')}</Button>
              <Button size="sm" variant="danger" disabled={ch.isDefault} title={ch.isDefault ? t('parties.chat.defaultChannel', 'Channel par défaut — non supprimable') : undefined} onClick={() => void remove(ch)}>{t('parties.chat.delete', 'Supprimer')}</Button>
            </span>
          </li>
        ))}
      </ul>
      {perms && <ChannelPermsEditor partyId={partyId} channelId={perms.id} channelName={channelName(perms)} onClose={() => setPerms(null)} />}
    </div>
  );
}
