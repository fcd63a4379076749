// The panels shown under the live: a grid of 1, 2 or 4 columns, an editor
// per panel (title, formatted body, one picture).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, X } from 'lucide-react';
import { Dialog } from '../../shell/kit';
import { RichText } from '../../social/dm/MessageParts';
import { UploadButton } from '../studio/panels';
import { IMAGE_ACCEPT } from './DetailsBar';
import { FormatField } from './FormatField';
import { cellCount, useLivePanelsStore, type GridCols } from './livePanels';

function PanelEditor({ id, onClose }: { id: string; onClose: () => void }) {
  const { t } = useTranslation();
  const panel = useLivePanelsStore((s) => s.panels.find((p) => p.id === id));
  const a = useLivePanelsStore((s) => s.actions);
  if (!panel) return null;
  return (
    <Dialog
      open
      onClose={onClose}
      title={t('streamPanels.livePanels.edit', 'Panneau')}
      footer={
        <button type="button" className="qzn-studio-add" onClick={() => { a.remove(id); onClose(); }}>{t('streamPanels.livePanels.delete', 'Supprimer le panneau')}</button>
      }
    >
      <div className="qzn-side-form" data-testid="studio-panel-editor">
        <input value={panel.title} maxLength={80} onChange={(e) => a.update(id, { title: e.target.value })} placeholder={t('streamPanels.livePanels.titlePlaceholder', 'Titre du panneau')} data-testid="studio-panel-title" />
        <FormatField value={panel.body} onChange={(body) => a.update(id, { body })} placeholder={t('streamPanels.livePanels.body', 'Contenu')} testId="studio-panel-body" />
        {panel.image ? (
          <div className="qzn-studio-row">
            <img className="qzn-panel-img" src={panel.image} alt="" />
            <button type="button" className="qzn-studio-icon" title={t('streamPanels.livePanels.removeImage', 'Retirer l’image')} onClick={() => a.update(id, { image: null })}><X size={14} /></button>
          </div>
        ) : (
          <UploadButton accept={IMAGE_ACCEPT} onUploaded={(url) => a.update(id, { image: url })} label={t('streamPanels.livePanels.image', 'Image')} />
        )}
      </div>
    </Dialog>
  );
}

export function LivePanelsSection() {
  const { t } = useTranslation();
  const panels = useLivePanelsStore((s) => s.panels);
  const cols = useLivePanelsStore((s) => s.gridCols);
  const a = useLivePanelsStore((s) => s.actions);
  const [editing, setEditing] = useState<string | null>(null);
  const cells = cellCount(cols, panels.length);
  return (
    <section className="qzn-studio-panel qzn-live-panels" data-testid="studio-live-panels">
      <header className="qzn-studio-panel-head">
        <h3>{t('streamPanels.livePanels.title', 'Panneaux sous le live')}</h3>
        {([1, 2, 4] as GridCols[]).map((n) => (
          <button key={n} type="button" className="qzn-studio-chip" aria-pressed={cols === n} onClick={() => a.setGridCols(n)} data-testid={`studio-panels-grid-${n}`}>{`${n}×${n}`}</button>
        ))}
        <button type="button" className="qzn-studio-add" onClick={() => a.clear()}>{t('streamPanels.livePanels.clear', 'Vider')}</button>
      </header>
      <div className="qzn-panel-grid" style={{ gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))` }}>
        {Array.from({ length: cells }, (_, i) => {
          const p = panels[i];
          if (!p) {
            return (
              <button key={`empty-${i}`} type="button" className="qzn-panel-cell is-empty" onClick={() => setEditing(a.add())} data-testid="studio-panel-add">
                <Plus size={16} />
              </button>
            );
          }
          return (
            <button key={p.id} type="button" className="qzn-panel-cell" onClick={() => setEditing(p.id)} data-testid="studio-panel">
              {p.image && <img className="qzn-panel-img" src={p.image} alt="" />}
              <strong>{p.title || t('streamPanels.livePanels.untitled', 'Sans titre')}</strong>
              {p.body && <RichText content={p.body} />}
            </button>
          );
        })}
      </div>
      {editing && <PanelEditor id={editing} onClose={() => setEditing(null)} />}
    </section>
  );
}
