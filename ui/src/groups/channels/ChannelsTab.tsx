// The Channels tab of a group page: the grouped channel list with filters,
// search, unread badges, quick categories, creation and editing; opening a
// channel shows its view beside a side list of the same sections.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ChevronDown, FolderPlus, Hash, Megaphone, Pencil, Plus, Volume2 } from 'lucide-react';
import { ChevronRight } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState, ReadFailure, Spinner } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useReloadWhenBack } from '../../shell/usePolling';
import { useGroupsStore } from '../stores/groups';
import { channelsApi } from './api';
import { CreateChannelDialog, EditChannelDialog } from './ChannelDialogs';
import { ChannelView } from './ChannelView';
import { EmojiText } from './emoji';
import {
  badgeLabel, badgeText, CATEGORY_NAME_MAX, categoryFromRow, channelFromRow, channelNumber, filterChannels, kindOf, sectionsOf, sectionTitle, TYPE_FILTERS, typeFilterLabel,
  type Category, type Channel, type Section, type TypeFilter,
} from './logic';
import './channels.css';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';

export function ChannelIcon({ channel, size = 16 }: { channel: Channel; size?: number }) {
  const { t } = useTranslation();
  if (channel.emoji) return <EmojiText value={channel.emoji} size={size} />;
  const kind = kindOf(channel);
  return kind === 'voice' ? <Volume2 size={size} aria-label={t('groupChannels.filter.voice', 'Vocal')} /> : kind === 'announcement' ? <Megaphone size={size} aria-label={t('groupChannels.filter.announcements', 'Annonces')} /> : <Hash size={size} aria-label={t('groupChannels.filter.text', 'Texte')} />;
}

export function UnreadBadge({ count }: { count: number }) {
  if (count <= 0) return null;
  return <span className="qzn-ch-badge" data-testid="channel-unread" aria-label={badgeLabel(count)}>{badgeText(count)}</span>;
}

/** The group's channels and categories, read together; a failed category
 *  read counts as none. A failed channel read keeps the channels shown (none
 *  yet: `failure` says why) and reads again once calls answer again. */
export function useChannelList(groupId: string) {
  const [channels, setChannels] = useState<Channel[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [categories, setCategories] = useState<Category[]>([]);
  const [revision, setRevision] = useState(0);
  useEffect(() => {
    let live = true;
    Promise.all([
      channelsApi.list(groupId).then((v) => v.map(channelFromRow), (e) => {
        if (live) showToast({ variant: 'danger', title: tr('groupChannels.unavailable', 'Channels indisponibles'), description: errorText(e) });
        if (live) setFailure(errorText(e));
        return null;
      }),
      channelsApi.categories(groupId).then((v) => v.map(categoryFromRow), () => [] as Category[]),
    ]).then(([list, cats]) => {
      if (!live) return;
      setCategories(cats);
      if (!list) return;
      setChannels(list);
      setFailure(null);
      useGroupsStore.getState().actions.setChannels(groupId, list.map((c) => ({ id: c.id, name: c.name, type: c.type })));
    });
    return () => {
      live = false;
    };
  }, [groupId, revision]);
  const reload = useCallback(() => setRevision((r) => r + 1), []);
  useReloadWhenBack(reload, failure !== null);
  return { channels, setChannels, categories, reload, failure };
}

function SectionList({ sections, collapsed, onToggle, render }: { sections: Section[]; collapsed: Set<string>; onToggle(key: string): void; render(c: Channel): JSX.Element }) {
  return (
    <>
      {sections.map((sec) => (
        <section key={sec.key} className="qzn-ch-section" data-testid="channel-section" data-section={sec.title}>
          <button type="button" className="qzn-ch-section-head" aria-expanded={!collapsed.has(sec.key)} onClick={() => onToggle(sec.key)} style={sec.category?.color ? { color: sec.category.color } : undefined}>
            {collapsed.has(sec.key) ? <ChevronRight size={14} /> : <ChevronDown size={14} />} <bdi>{sectionTitle(sec)}</bdi> <small>{sec.channels.length}</small>
          </button>
          {!collapsed.has(sec.key) && <ul>{sec.channels.map(render)}</ul>}
        </section>
      ))}
    </>
  );
}

function QuickCategory({ groupId, onCreated }: { groupId: string; onCreated(): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const create = async () => {
    const n = name.trim();
    if (!n) return;
    try {
      await channelsApi.createCategory(groupId, n, null);
      showToast({ variant: 'success', title: t('groupChannels.categoryCreated', 'Catégorie « {{name}} » créée', { name: n }) });
      setName('');
      setOpen(false);
      onCreated();
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupChannels.createRefused', 'Création refusée'), description: errorText(e), userError: true });
    }
  };
  if (!open) return <Button size="sm" variant="ghost" leftIcon={<FolderPlus size={14} />} onClick={() => setOpen(true)}>{t('groupChannels.category', 'Catégorie')}</Button>;
  return (
    <input className="qzn-ch-quick-cat" autoFocus aria-label={t('groupChannels.categoryName', 'Nom de la catégorie')} placeholder={t('groupChannels.categoryName', 'Nom de la catégorie')} maxLength={CATEGORY_NAME_MAX} value={name}
      onChange={(e) => setName(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void create();
        else if (e.key === 'Escape') {
          e.stopPropagation();
          setOpen(false);
        }
      }}
      onBlur={() => !name.trim() && setOpen(false)} />
  );
}

export function ChannelsTab({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const { channels, setChannels, categories, reload, failure } = useChannelList(groupId);
  const activeId = useGroupsStore((s) => s.activeChannelId);
  const setActive = useGroupsStore((s) => s.actions.setActiveChannel);
  const [filter, setFilter] = useState<TypeFilter>('all');
  const [search, setSearch] = useState('');
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<Channel | null>(null);
  const shown = useMemo(() => filterChannels(channels ?? [], filter, search), [channels, filter, search]);
  const sections = useMemo(() => sectionsOf(shown, categories), [shown, categories]);
  const allSections = useMemo(() => sectionsOf(channels ?? [], categories), [channels, categories]);
  const toggle = (key: string) => setCollapsed((cur) => {
    const next = new Set(cur);
    if (next.has(key)) next.delete(key);
    else next.add(key);
    return next;
  });
  const open = (c: Channel) => {
    setChannels((list) => (list ?? []).map((x) => (x.id === c.id ? { ...x, unreadCount: 0 } : x)));
    setActive(c.id);
    const id = channelNumber(c.id);
    if (id !== null) channelsApi.markRead(id).catch(() => undefined);
  };
  const active = channels?.find((c) => c.id === activeId) ?? null;

  if (!channels && failure) return <ReadFailure testId="channels-failure" title={t('groupChannels.unavailable', 'Channels indisponibles')} reason={failure} />;
  if (!channels) return <div className="qzn-row"><Spinner /> <small>{t('groupChannels.loading', 'Chargement des channels…')}</small></div>;
  if (active) {
    return (
      <div className="qzn-ch-open" data-testid="channels-open">
        <nav className="qzn-ch-side" aria-label={t('groupChannels.groupChannels', 'Channels du groupe')}>
          <Button size="sm" variant="ghost" onClick={() => setActive(null)} data-testid="channels-back">{t('groupChannels.back', '← Channels')}</Button>
          <SectionList sections={allSections} collapsed={collapsed} onToggle={toggle} render={(c) => (
            <li key={c.id}>
              <button type="button" className={`qzn-ch-side-item${c.id === active.id ? ' active' : ''}`} aria-current={c.id === active.id ? 'page' : undefined} onClick={() => c.id !== active.id && open(c)}>
                <ChannelIcon channel={c} size={14} />
                <bdi style={c.color ? { color: c.color } : undefined}>{c.name}</bdi>
                {c.id !== active.id && <UnreadBadge count={c.unreadCount} />}
              </button>
            </li>
          )} />
        </nav>
        <ChannelView key={active.id} groupId={groupId} channel={active} onGone={() => { setActive(null); reload(); }} />
      </div>
    );
  }
  return (
    <div className="qzn-ch-tab" data-testid="channels-tab">
      <div className="qzn-ch-toolbar">
        <div role="tablist" aria-label={t('groupChannels.typeFilter', 'Type de channel')} className="qzn-ch-filters">
          {TYPE_FILTERS.map(([value, label]) => (
            <button key={value} type="button" role="tab" aria-selected={filter === value} className={filter === value ? 'active' : ''} onClick={() => setFilter(value)}>{typeFilterLabel(value, label)}</button>
          ))}
        </div>
        <input type="search" aria-label={t('groupChannels.search', 'Chercher un channel')} placeholder={t('groupChannels.search', 'Chercher un channel')} value={search} onChange={(e) => setSearch(e.target.value)} />
        <QuickCategory groupId={groupId} onCreated={reload} />
        <Button size="sm" leftIcon={<Plus size={14} />} onClick={() => setCreating(true)} data-testid="channel-create-open">{t('groupChannels.newChannel', 'Nouveau channel')}</Button>
      </div>
      {shown.length === 0 ? (
        search.trim() ? <EmptyState title={t('groupChannels.noMatch', 'Aucun channel ne correspond')} /> : (
          <EmptyState title={t('groupChannels.noneForFilters', 'Aucun channel pour ces filtres')} description={t('groupChannels.noneHint', 'Crée un channel — texte (annonces, sujets), vocal (parties live, watch party) ou utilise un template Gaming / Stream.')} />
        )
      ) : null}
      {(shown.length > 0 || categories.length > 0) && (
        <SectionList sections={shown.length ? sections : sections.filter((s) => s.category)} collapsed={collapsed} onToggle={toggle} render={(c) => (
          <li key={c.id} className="qzn-ch-card" data-testid="channel-card" data-channel-id={c.id} data-channel-name={c.name}>
            <button type="button" className="qzn-ch-card-open" onClick={() => open(c)}>
              <span className="qzn-ch-card-icon"><ChannelIcon channel={c} size={20} /></span>
              <span className="qzn-ch-card-text">
                <strong style={c.color ? { color: c.color } : undefined}><bdi>{c.name}</bdi></strong>
                <small>{c.topic ? <bdi>{c.topic}</bdi> : t('groupChannels.noDescription', 'Pas de description.')}</small>
              </span>
              <UnreadBadge count={c.unreadCount} />
            </button>
            <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('groupChannels.editNamed', 'Modifier {{name}}', { name: c.name })} title={t('groupChannels.edit', 'Modifier le channel')} onClick={() => setEditing(c)}><Pencil size={14} /></button>
          </li>
        )} />
      )}
      <CreateChannelDialog open={creating} groupId={groupId} onClose={() => setCreating(false)} onCreated={reload} />
      <EditChannelDialog channel={editing} onClose={() => setEditing(null)} onSaved={(c) => setChannels((list) => (list ?? []).map((x) => (x.id === c.id ? c : x)))} />
    </div>
  );
}
