// The theme and home-layout tabs of official groups.
import { useEffect, useState } from 'react';
import { DndContext, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, rectSortingStrategy, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { adminApi } from '../api';
import { HOME_BLOCKS, homeLayout, type HomeBlock, type HomeItem } from '../logic';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { WIDTHS, homeBlockInfo, moveBlock, stepBlock, themeFrom, type ThemeConfig } from './logic';
import { useTranslation } from 'react-i18next';

const patchGroup = (groupId: string, patch: Partial<GroupSummary>) => {
  const { groups, actions } = useGroupsStore.getState();
  actions.setGroups(groups.map((g) => (g.id === groupId ? { ...g, ...patch } : g)));
};

export function ThemeTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [theme, setTheme] = useState<ThemeConfig | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    adminApi.theme(group.id).then((raw) => setTheme(themeFrom(raw)), (e) => setError(errorText(e)));
  }, [group.id]);
  if (error) return <EmptyState title={t('groupAdminTabs.theme.unavailable', 'Configuration indisponible')} description={error} />;
  if (!theme) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  const color = (label: string, value: string, set: (v: string) => void) => (
    <label key={label} className="qzn-admin-field">{label}
      <input type="color" value={value} onChange={(e) => set(e.target.value.toUpperCase())} />
    </label>
  );
  const save = async () => {
    try {
      const answer = await adminApi.setTheme(group.id, theme);
      patchGroup(group.id, { themeConfig: answer ? JSON.stringify(answer) : null });
      showToast(theme.enabled ? { title: t('groupAdminTabs.theme.saved', 'Thème enregistré'), description: t('groupAdminTabs.theme.savedHint', 'Appliqué dans le groupe.'), variant: 'success' } : { title: t('groupAdminTabs.theme.off', 'Thème désactivé'), description: t('groupAdminTabs.theme.offHint', 'Retour au thème par défaut.') });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.updateFailed', 'Échec de la mise à jour'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack">
      <h3>{t('groupAdminTabs.theme.title', 'Thème adaptatif du groupe')}</h3>
      <label className="qzn-admin-switch"><input type="checkbox" role="switch" checked={theme.enabled} onChange={() => setTheme({ ...theme, enabled: !theme.enabled })} /> {t('groupAdminTabs.theme.enable', 'Activer')}</label>
      <label className="qzn-admin-switch"><input type="checkbox" role="switch" checked={theme.wallpaper} onChange={() => setTheme({ ...theme, wallpaper: !theme.wallpaper })} /> {t('groupAdminTabs.theme.wallpaper', 'Afficher la bannière du groupe en fond (wallpaper)')}</label>
      <div className="qzn-admin-row">
        {color(t('groupAdminTabs.theme.primary', 'Primaire'), theme.primary, (v) => setTheme({ ...theme, primary: v }))}
        {color(t('groupAdminTabs.theme.secondary', 'Secondaire'), theme.secondary, (v) => setTheme({ ...theme, secondary: v }))}
        {(Object.keys(theme.slots) as (keyof ThemeConfig['slots'])[]).map((slot) => color(t(`groupAdminTabs.theme.slot.${slot}`, slot), theme.slots[slot], (v) => setTheme({ ...theme, slots: { ...theme.slots, [slot]: v } })))}
      </div>
      <Button onClick={save}>{t('groupAdminTabs.theme.save', 'Enregistrer le thème')}</Button>
    </div>
  );
}

function Block({ item, index, count, onChange, onStep, onRemove }: {
  item: HomeItem; index: number; count: number; onChange(span: HomeItem['colSpan']): void; onStep(step: -1 | 1): void; onRemove(): void;
}) {
  const { t } = useTranslation();
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: item.id });
  const [label, hint] = homeBlockInfo(item.id);
  return (
    <div ref={setNodeRef} className="qzn-admin-block" data-block={item.id} style={{ gridColumn: `span ${item.colSpan}`, transform: CSS.Transform.toString(transform), transition }}>
      <div className="qzn-admin-block-handle" {...attributes} {...listeners} aria-label={t('groupAdminTabs.home.move', 'Déplacer {{name}}', { name: label })}>⠿ <strong>{label}</strong></div>
      <small>{hint}</small>
      <div className="qzn-admin-row">
        {WIDTHS.map(([text, span]) => <button key={span} type="button" className={`qzn-admin-chip${item.colSpan === span ? ' on' : ''}`} onClick={() => onChange(span)}>{span === 12 ? t('groupAdminTabs.home.full', text) : text}</button>)}
        <button type="button" className="qzn-admin-chip" disabled={index === 0} aria-label={t('groupAdminTabs.home.before', 'Avant')} onClick={() => onStep(-1)}>←</button>
        <button type="button" className="qzn-admin-chip" disabled={index === count - 1} aria-label={t('groupAdminTabs.home.after', 'Après')} onClick={() => onStep(1)}>→</button>
        <button type="button" className="qzn-admin-chip" aria-label={t('groupAdminTabs.home.remove', 'Retirer')} onClick={onRemove}>✕</button>
      </div>
    </div>
  );
}

export function HomeTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [items, setItems] = useState<HomeItem[] | null>(null);
  const [mobile, setMobile] = useState(false);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 4 } }));
  useEffect(() => {
    adminApi.home(group.id).then(
      (config) => setItems(homeLayout({ isOfficial: true, homeConfig: config ? JSON.stringify(config) : null })),
      () => setItems(homeLayout({ isOfficial: false, homeConfig: null })),
    );
  }, [group.id]);
  if (!items) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;
  const missing = HOME_BLOCKS.filter((b) => !items.some((i) => i.id === b));
  const onDragEnd = (e: DragEndEvent) => {
    if (e.over && e.active.id !== e.over.id) setItems(moveBlock(items, e.active.id as HomeBlock, e.over.id as HomeBlock));
  };
  const save = async () => {
    if (items.length === 0) {
      showToast({ title: t('groupAdminTabs.home.oneBlock', 'Au moins un bloc'), description: t('groupAdminTabs.home.oneBlockHint', 'Ajoute au moins un bloc de contenu.'), variant: 'warning' });
      return;
    }
    try {
      const answer = await adminApi.setHome(group.id, { version: 2, items: items.map((i) => ({ id: i.id, col_span: i.colSpan })) });
      patchGroup(group.id, { homeConfig: answer ? JSON.stringify(answer) : null });
      showToast({ title: t('groupAdminTabs.home.saved', 'Accueil enregistré'), description: t('groupAdminTabs.home.savedHint', 'La mise en page a été mise à jour.'), variant: 'success' });
    } catch (e) {
      showToast({ title: t('groupAdminTabs.updateFailed', 'Échec de la mise à jour'), description: errorText(e), variant: 'danger' });
    }
  };
  return (
    <div className="qzn-admin-stack" data-testid="admin-home">
      <div className="qzn-admin-row">
        <h3 className="qzn-admin-grow">{t('groupAdminTabs.home.title', 'Mise en page de l’accueil')}</h3>
        <button type="button" className={`qzn-admin-chip${!mobile ? ' on' : ''}`} onClick={() => setMobile(false)}>{t('groupAdminTabs.home.desktop', 'PC')}</button>
        <button type="button" className={`qzn-admin-chip${mobile ? ' on' : ''}`} onClick={() => setMobile(true)}>{t('groupAdminTabs.home.mobile', 'Mobile')}</button>
        <Button size="sm" onClick={save}>{t('groupAdminTabs.save', 'Enregistrer')}</Button>
      </div>
      {mobile ? (
        <div className="qzn-admin-home-mobile">
          {items.map((i) => <div key={i.id} className="qzn-admin-block"><strong>{homeBlockInfo(i.id)[0]}</strong><small>{homeBlockInfo(i.id)[1]}</small></div>)}
        </div>
      ) : (
        <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
          <SortableContext items={items.map((i) => i.id)} strategy={rectSortingStrategy}>
            <div className="qzn-admin-home-grid">
              {items.map((item, index) => (
                <Block key={item.id} item={item} index={index} count={items.length}
                  onChange={(colSpan) => setItems(items.map((x) => (x.id === item.id ? { ...x, colSpan } : x)))}
                  onStep={(step) => setItems(stepBlock(items, item.id, step))}
                  onRemove={() => setItems(items.filter((x) => x.id !== item.id))} />
              ))}
            </div>
          </SortableContext>
        </DndContext>
      )}
      {missing.length > 0 && (
        <div className="qzn-admin-stack">
          <h4>{t('groupAdminTabs.home.available', 'Blocs disponibles')}</h4>
          {missing.map((b) => (
            <button key={b} type="button" className="qzn-admin-block add" onClick={() => setItems([...items, { id: b, colSpan: 12 }])}>
              <strong>+ {homeBlockInfo(b)[0]}</strong> <small>{homeBlockInfo(b)[1]}</small>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
