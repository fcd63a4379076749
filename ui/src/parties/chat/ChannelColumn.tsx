// The party screen's left column: the channels without category, then one
// collapsible container per category. Members who may manage channels get the
// menus, the forms and drag and drop (it starts after 6 pixels); the order
// is sent whole on every drop.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  closestCorners, DndContext, MeasuringStrategy, PointerSensor, useDroppable, useSensor, useSensors, type DragEndEvent, type DragOverEvent, type DragStartEvent,
} from '@dnd-kit/core';
import { SortableContext, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { ChevronDown, FolderPlus, GripVertical, Hash, MoreHorizontal, Pencil, Plus, Server, Trash2, Volume2 } from 'lucide-react';
import { ChevronRight } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { DropdownMenu } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useReloadWhenBack } from '../../shell/usePolling';
import { EmojiText } from '../../groups/channels/emoji';
import { grants, PERM } from '../logic';
import { useColumnFailure } from '../outage';
import { chatApi } from './api';
import { EditChannelDialog, NameInput, NewChannelForm } from './ChannelForms';
import {
  applyLayout, buildLayout, categoriesFromRows, categoryKey, channelName, channelsFromRows, containerOf, firstChannel, moveAcross, moveWithin, NONE, orderItems,
  type DropTarget, type Layout, type PartyCategory, type PartyChannel,
} from './logic';
import { ChannelPermsEditor } from '../roles';

const fail = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });
const itemId = (channelId: number) => `ch:${channelId}`;
// Containers grow while dragging (an empty one shows its hint): measure them as they change.
const MEASURING = { droppable: { strategy: MeasuringStrategy.Always } };
/** Whether a drag that started with `start` and moved by `delta` ended inside `el`. */
function droppedInside(el: HTMLElement | null, start: Event, delta: { x: number; y: number }): boolean {
  if (!el || !('clientX' in start)) return false;
  const { clientX, clientY } = start as PointerEvent;
  const box = el.getBoundingClientRect();
  const x = clientX + delta.x;
  const y = clientY + delta.y;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}
const targetOf = (id: string): DropTarget => (id.startsWith('ch:') ? { channelId: Number(id.slice(3)) } : { container: id });

export function ChannelColumn({ partyId, mask, selected, onSelect, reloadKey }: {
  partyId: number; mask: number; selected: PartyChannel | null; onSelect(c: PartyChannel | null, byUser: boolean): void; reloadKey: number;
}) {
  const [channels, setChannels] = useState<PartyChannel[] | null>(null);
  const [categories, setCategories] = useState<PartyCategory[]>([]);
  const [error, setError] = useColumnFailure();
  const [dragLayout, setDragLayout] = useState<Layout | null>(null);
  const [collapsed, setCollapsed] = useState<number[]>([]);
  const [form, setForm] = useState<{ kind: 'channel'; categoryId: number | null } | { kind: 'category' } | null>(null);
  const [renaming, setRenaming] = useState<number | null>(null);
  const [editing, setEditing] = useState<PartyChannel | null>(null);
  const [perms, setPerms] = useState<PartyChannel | null>(null);
  const { t } = useTranslation();
  const manage = grants(mask, PERM.MANAGE_CHANNELS);
  const canDedicated = manage && grants(mask, PERM.MANAGE_SERVER);
  const column = useRef<HTMLElement>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    const [chs, cats] = await Promise.all([
      chatApi.channels(partyId).then((rows) => ({ ok: true as const, list: channelsFromRows(rows) }), (e) => ({ ok: false as const, e })),
      chatApi.categories(partyId).then(categoriesFromRows, () => [] as PartyCategory[]),
    ]);
    if (!live.current) return;
    setCategories(cats);
    if (chs.ok) {
      setChannels(chs.list);
      setError(null);
    } else setError(chs.e);
  }, [partyId, setError]);
  useEffect(() => {
    void load();
  }, [load, reloadKey]);
  // A list that could not be read while the client or its database could
  // not be reached is read again as soon as calls answer again.
  useReloadWhenBack(load, channels === null || error !== null);

  // The open channel follows the list: the first fitting one when none is open
  // (or it is gone), its new name or style after an edit.
  const selectRef = useRef(onSelect);
  selectRef.current = onSelect;
  useEffect(() => {
    if (!channels) return;
    const current = selected ? channels.find((c) => c.id === selected.id) : undefined;
    if (!current) selectRef.current(firstChannel(channels), false);
    else if (current.name !== selected?.name || current.kind !== selected.kind || current.emoji !== selected.emoji || current.color !== selected.color) selectRef.current(current, false);
  }, [channels, selected]);

  const layout = useMemo(() => dragLayout ?? buildLayout(channels ?? [], categories), [dragLayout, channels, categories]);
  const byId = useMemo(() => new Map((channels ?? []).map((c) => [c.id, c])), [channels]);

  // ---- drag and drop
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 6 } }));
  const snapshot = useRef<Layout | null>(null);
  const onDragStart = (_: DragStartEvent) => {
    snapshot.current = layout;
    setDragLayout(layout);
  };
  const onDragOver = ({ active, over }: DragOverEvent) => {
    if (!over) return;
    const id = targetOf(String(active.id));
    if (!('channelId' in id)) return;
    setDragLayout((cur) => {
      const base = cur ?? layout;
      const target = targetOf(String(over.id));
      const to = 'container' in target ? target.container : containerOf(base, target.channelId);
      return to && to !== containerOf(base, id.channelId) ? moveAcross(base, id.channelId, target) : base;
    });
  };
  const onDragEnd = ({ active, over, activatorEvent, delta }: DragEndEvent) => {
    const base = dragLayout ?? layout;
    setDragLayout(null);
    const moving = targetOf(String(active.id));
    // Dropped outside the column: nothing moves and nothing is sent.
    if (!over || !('channelId' in moving) || !channels || !droppedInside(column.current, activatorEvent, delta)) return;
    const final = moveWithin(base, moving.channelId, targetOf(String(over.id)));
    setChannels(applyLayout(channels, final));
    chatApi.reorder(partyId, orderItems(final)).catch((e) => {
      fail(t('parties.chat.reorderRefused', 'Réorganisation refusée'), e);
      void load();
    });
  };
  const onDragCancel = () => setDragLayout(null);

  // ---- categories and channels
  const createCategory = async (name: string) => {
    try {
      await chatApi.createCategory(partyId, name);
      showToast({ variant: 'success', title: t('parties.chat.categoryCreated', 'Catégorie créée') });
      setForm(null);
      await load();
    } catch (e) {
      fail(t('parties.chat.createRefused', 'Création refusée'), e);
    }
  };
  const renameCategory = async (cat: PartyCategory, name: string) => {
    try {
      await chatApi.renameCategory(cat.id, name);
      setCategories((list) => list.map((c) => (c.id === cat.id ? { ...c, name } : c)));
      setRenaming(null);
    } catch (e) {
      fail(t('parties.chat.renameRefused', 'Renommage refusé'), e);
    }
  };
  const deleteCategory = async (cat: PartyCategory) => {
    if (!(await askConfirmation(t('parties.chat.confirmDeleteCategory', 'Supprimer la catégorie « {{name}} » ?\nLes channels resteront mais sans catégorie.', { name: cat.name })))) return;
    try {
      await chatApi.deleteCategory(cat.id);
      setCategories((list) => list.filter((c) => c.id !== cat.id));
      setChannels((list) => list && list.map((c) => (c.categoryId === cat.id ? { ...c, categoryId: null } : c)));
    } catch (e) {
      fail(t('parties.chat.deleteRefused', 'Suppression refusée'), e);
    }
  };
  const deleteChannel = async (ch: PartyChannel) => {
    if (!(await askConfirmation(t('parties.chat.confirmDeleteChannel', 'Supprimer le channel « {{name}} » ?', { name: channelName(ch) })))) return;
    try {
      await chatApi.deleteChannel(ch.id);
      showToast({ variant: 'success', title: t('parties.chat.channelDeleted', 'Channel supprimé') });
      await load();
    } catch (e) {
      fail(t('parties.chat.deleteRefused', 'Suppression refusée'), e);
    }
  };
  const menuOf = (ch: PartyChannel) => (
    <DropdownMenu trigger={<MoreHorizontal size={14} />} triggerLabel={t('parties.chat.manageChannel', 'Gérer le channel')} side="bottom-end"
      items={[
        { value: 'edit', label: t('parties.chat.edit', 'Modifier'), icon: <Pencil size={13} /> },
        { value: 'perms', label: t('parties.chat.permissions', 'Permissions') },
        { value: 'delete', label: ch.isDefault ? t('parties.chat.defaultChannel', 'Channel par défaut — non supprimable') : t('parties.chat.delete', 'Supprimer'), tone: 'danger', disabled: ch.isDefault, icon: <Trash2 size={13} /> },
      ]}
      onSelect={(v) => {
        if (v === 'edit') setEditing(ch);
        else if (v === 'perms') setPerms(ch);
        else if (v === 'delete' && !ch.isDefault) void deleteChannel(ch);
      }} />
  );

  const dragging = dragLayout !== null;
  const containerProps = { layout, byId, manage, dragging, selectedId: selected?.id ?? null, onSelect: (c: PartyChannel) => onSelect(c, true), menuOf };
  const uncategorised = layout[NONE] ?? [];
  return (
    <section ref={column} data-col="channels" aria-label={t('parties.chat.channels', 'Salons')} data-testid="party-channels">
      <header className="qzn-pch-head">
        <h4>{t('parties.chat.channels', 'Salons')}</h4>
        {manage && (
          <span>
            <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('parties.chat.newChannel', 'Nouveau channel')} title={t('parties.chat.newChannel', 'Nouveau channel')} data-testid="party-channel-new" onClick={() => setForm({ kind: 'channel', categoryId: null })}><Plus size={14} /></button>
            <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('parties.chat.newCategory', 'Nouvelle catégorie')} title={t('parties.chat.newCategory', 'Nouvelle catégorie')} data-testid="party-category-new" onClick={() => setForm({ kind: 'category' })}><FolderPlus size={14} /></button>
          </span>
        )}
      </header>
      {error && <p className="qzn-party-error" role="alert">{error}</p>}
      {form?.kind === 'channel' && form.categoryId === null && <NewChannelForm partyId={partyId} categoryId={null} canDedicated={canDedicated} onDone={(made) => { setForm(null); if (made) void load(); }} />}
      {form?.kind === 'category' && <NameInput initial="" label={t('parties.chat.categoryName', 'Nom de la catégorie')} onSave={createCategory} onCancel={() => setForm(null)} testId="party-category-name" />}
      {channels && !channels.length && <p className="qzn-party-empty">{t('parties.chat.noChannel', 'Aucun channel.')}</p>}
      <DndContext sensors={manage ? sensors : undefined} collisionDetection={closestCorners} measuring={MEASURING} onDragStart={onDragStart} onDragOver={onDragOver} onDragEnd={onDragEnd} onDragCancel={onDragCancel}>
        {(manage || uncategorised.length > 0) && <Container id={NONE} {...containerProps} />}
        {categories.map((cat) => {
          const key = categoryKey(cat.id);
          const ids = layout[key] ?? [];
          if (!manage && !ids.length) return null;
          const closed = collapsed.includes(cat.id);
          return (
            <div key={cat.id} className="qzn-pch-category" data-testid="party-category" data-category-id={cat.id}>
              <div className="qzn-pch-category-head">
                <button type="button" className="qzn-pch-collapse" aria-expanded={!closed} aria-label={closed ? t('parties.chat.expand', 'Déplier') : t('parties.chat.collapse', 'Replier')}
                  onClick={() => setCollapsed((list) => (closed ? list.filter((x) => x !== cat.id) : [...list, cat.id]))}>
                  {closed ? <ChevronRight size={13} /> : <ChevronDown size={13} />}
                </button>
                {renaming === cat.id ? (
                  <NameInput initial={cat.name} label={t('parties.chat.categoryName', 'Nom de la catégorie')} saveOnBlur onSave={(n) => renameCategory(cat, n)} onCancel={() => setRenaming(null)} />
                ) : (
                  <span className="qzn-pch-category-name" onDoubleClick={() => manage && setRenaming(cat.id)}>{cat.name}</span>
                )}
                {manage && renaming !== cat.id && (
                  <span className="qzn-pch-category-actions">
                    <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('parties.chat.newChannelIn', 'Nouveau channel dans la catégorie')} title={t('parties.chat.newChannel', 'Nouveau channel')} onClick={() => setForm({ kind: 'channel', categoryId: cat.id })}><Plus size={12} /></button>
                    <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('parties.chat.renameCategory', 'Renommer la catégorie')} title={t('parties.chat.rename', 'Renommer')} onClick={() => setRenaming(cat.id)}><Pencil size={12} /></button>
                    <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('parties.chat.deleteCategory', 'Supprimer la catégorie')} title={t('parties.chat.delete', 'Supprimer')} onClick={() => void deleteCategory(cat)}><Trash2 size={12} /></button>
                  </span>
                )}
              </div>
              {form?.kind === 'channel' && form.categoryId === cat.id && (
                <NewChannelForm partyId={partyId} categoryId={cat.id} canDedicated={canDedicated} onDone={(made) => { setForm(null); if (made) void load(); }} />
              )}
              {!closed && <Container id={key} {...containerProps} />}
            </div>
          );
        })}
      </DndContext>
      {editing && <EditChannelDialog channel={editing} onClose={() => setEditing(null)} onSaved={() => void load()} />}
      {perms && <ChannelPermsEditor partyId={partyId} channelId={perms.id} channelName={channelName(perms)} onClose={() => setPerms(null)} />}
    </section>
  );
}

function Container({ id, layout, byId, manage, dragging, selectedId, onSelect, menuOf }: {
  id: string; layout: Layout; byId: Map<number, PartyChannel>; manage: boolean; dragging: boolean; selectedId: number | null; onSelect(c: PartyChannel): void; menuOf(c: PartyChannel): JSX.Element;
}) {
  const { setNodeRef, isOver } = useDroppable({ id, disabled: !manage });
  const { t } = useTranslation();
  const ids = layout[id] ?? [];
  return (
    <SortableContext id={id} items={ids.map(itemId)} strategy={verticalListSortingStrategy}>
      <ul ref={setNodeRef} className={`qzn-pch-list${isOver ? ' is-over' : ''}`} data-testid="party-channel-container" data-container={id}>
        {ids.map((cid) => {
          const ch = byId.get(cid);
          return ch ? <ChannelRow key={cid} channel={ch} manage={manage} active={cid === selectedId} onSelect={() => onSelect(ch)} menu={manage ? menuOf(ch) : null} /> : null;
        })}
        {manage && dragging && !ids.length && <li className="qzn-pch-drop-hint">{t('parties.chat.dropHere', 'Glisse un salon ici')}</li>}
      </ul>
    </SortableContext>
  );
}

function KindIcon({ kind }: { kind: string }) {
  if (kind === 'voice') return <Volume2 size={13} />;
  if (kind === 'dedicated') return <Server size={13} />;
  return <Hash size={13} />;
}

function ChannelRow({ channel, manage, active, onSelect, menu }: { channel: PartyChannel; manage: boolean; active: boolean; onSelect(): void; menu: JSX.Element | null }) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: itemId(channel.id), disabled: !manage });
  return (
    <li ref={setNodeRef} style={{ transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0.5 : undefined }}
      className={`qzn-pch-row${active ? ' is-active' : ''}`} data-testid="party-channel" data-channel-id={channel.id} data-kind={channel.kind}>
      <button type="button" className="qzn-pch-open" aria-current={active || undefined} onClick={onSelect} {...(manage ? attributes : {})} {...(manage ? listeners : {})}>
        {manage && <GripVertical size={12} className="qzn-pch-grip" aria-hidden />}
        {channel.emoji ? <EmojiText value={channel.emoji} size={15} /> : <KindIcon kind={channel.kind} />}
        <bdi className="qzn-pch-name" style={channel.color ? { color: channel.color } : undefined}>{channelName(channel)}</bdi>
      </button>
      {menu}
    </li>
  );
}
