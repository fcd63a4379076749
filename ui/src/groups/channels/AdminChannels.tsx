// The administration panel's channel management: channels grouped under
// their categories, each opening its settings; channel creation; and the
// categories dialog (create, delete, move channels between categories).
import { useState } from 'react';
import { FolderCog, Plus, Trash2 } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, EmptyState, Spinner } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { channelsApi } from './api';
import { CreateChannelDialog } from './ChannelDialogs';
import { ChannelSettingsDialog } from './ChannelSettings';
import { ChannelIcon, useChannelList } from './ChannelsTab';
import { adminSections, CATEGORY_NAME_MAX, type Category, type Channel } from './logic';
import './channels.css';
import { useTranslation } from 'react-i18next';

function CategoriesDialog({ groupId, channels, categories, onClose, onChanged }: { groupId: string; channels: Channel[]; categories: Category[]; onClose(): void; onChanged(): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [color, setColor] = useState('');
  const refused = (title: string) => (e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });
  const create = async () => {
    const n = name.trim();
    if (!n) return;
    try {
      await channelsApi.createCategory(groupId, n, color.trim() || null);
      showToast({ variant: 'success', title: t('groupChannels.categoryCreated', 'Catégorie « {{name}} » créée', { name: n }) });
      setName('');
      setColor('');
      onChanged();
    } catch (e) {
      refused(t('groupChannels.createRefused', 'Création refusée'))(e);
    }
  };
  const remove = (c: Category) => channelsApi.deleteCategory(c.id).then(() => {
    showToast({ variant: 'success', title: t('groupChannels.categoryDeleted', 'Catégorie « {{name}} » supprimée', { name: c.name }) });
    onChanged();
  }, refused(t('groupChannels.deleteRefused', 'Suppression refusée')));
  const move = (channel: Channel, categoryId: string | null) => channelsApi.setCategory(channel.id, categoryId).then(onChanged, refused(t('groupChannels.moveRefused', 'Déplacement refusé')));
  return (
    <Dialog open onClose={onClose} size="lg" title={t('groupChannels.categories', 'Catégories')}>
      <div className="qzn-ch-admin" data-testid="channel-categories">
        <form className="qzn-row" onSubmit={(e) => { e.preventDefault(); void create(); }}>
          <input aria-label={t('groupChannels.categoryName', 'Nom de la catégorie')} placeholder={t('groupChannels.categoryName', 'Nom de la catégorie')} maxLength={CATEGORY_NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
          <input aria-label={t('groupChannels.color', 'Couleur')} placeholder="#38bdf8" maxLength={7} value={color} onChange={(e) => setColor(e.target.value)} />
          <Button type="submit" size="sm" disabled={!name.trim()}>{t('groupChannels.create', 'Créer')}</Button>
        </form>
        <ul>
          {categories.map((c) => (
            <li key={c.id} className="qzn-ch-admin-row">
              <span style={c.color ? { color: c.color } : undefined}><bdi>{c.name}</bdi> <small>({channels.filter((x) => x.categoryId === c.id).length})</small></span>
              <Button size="sm" variant="ghost" leftIcon={<Trash2 size={14} />} onClick={() => void remove(c)}>{t('groupChannels.delete', 'Supprimer')}</Button>
            </li>
          ))}
        </ul>
        <h4>{t('groupChannels.channels', 'Channels')}</h4>
        <ul>
          {channels.map((ch) => (
            <li key={ch.id} className="qzn-ch-admin-row">
              <bdi>#{ch.name}</bdi>
              <select aria-label={t('groupChannels.categoryOf', 'Catégorie de {{name}}', { name: ch.name })} value={ch.categoryId ?? ''} onChange={(e) => void move(ch, e.target.value || null)}>
                <option value="">{t('groupChannels.noCategory', 'Sans catégorie')}</option>
                {categories.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
              </select>
            </li>
          ))}
        </ul>
      </div>
    </Dialog>
  );
}

export function AdminChannels({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const { channels, categories, reload } = useChannelList(groupId);
  const [creating, setCreating] = useState(false);
  const [managing, setManaging] = useState(false);
  const [open, setOpen] = useState<Channel | null>(null);
  if (!channels) return <Spinner />;
  const sections = adminSections(channels, categories);
  return (
    <div className="qzn-ch-admin" data-testid="admin-channels">
      <div className="qzn-row">
        <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => setCreating(true)}>{t('groupChannels.newChannel', 'Nouveau channel')}</Button>
        <Button size="sm" variant="ghost" leftIcon={<FolderCog size={14} />} onClick={() => setManaging(true)}>{t('groupChannels.categories', 'Catégories')}</Button>
      </div>
      {!channels.length && <EmptyState title={t('groupChannels.none', 'Aucun channel')} />}
      {sections.filter((s) => s.channels.length || s.category).map((s) => (
        <section key={s.key}>
          <h4 style={s.category?.color ? { color: s.category.color } : undefined}><bdi>{s.category ? s.title : t('groupChannels.noCategory', 'Sans catégorie')}</bdi></h4>
          <ul>
            {s.channels.map((c) => (
              <li key={c.id}>
                <button type="button" className="qzn-ch-side-item" onClick={() => setOpen(c)}><ChannelIcon channel={c} size={14} /> <bdi>{c.name}</bdi></button>
              </li>
            ))}
          </ul>
        </section>
      ))}
      <CreateChannelDialog open={creating} groupId={groupId} onClose={() => setCreating(false)} onCreated={reload} />
      {managing && <CategoriesDialog groupId={groupId} channels={channels} categories={categories} onClose={() => setManaging(false)} onChanged={reload} />}
      {open && <ChannelSettingsDialog groupId={groupId} channel={open} onClose={() => setOpen(null)} onDeleted={() => { setOpen(null); reload(); }} />}
    </div>
  );
}
