// "Dido Deru Razeze": screenshots taken while playing, a local gallery with
// captions, tags and favourites, and the saved files opened or deleted.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../bridge';
import { shellApi } from '../api';
import { Button } from '../kit';
import { useGameActivityStore } from '../stores/gameActivity';
import { showToast } from '../toasts';
import { tr } from '../i18n/tr';
import { cutCaption, MAX_CAPTION, MAX_TAGS, SNAP_GAMES, snapFromCapture, useSnapStore, withTag, type Snap } from './store';
import { formatDateTime } from '../i18n/time';
import './snaps.css';

const CAPTURE = 'Capturer';

const dateText = (iso: string) => {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : formatDateTime(d, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
};

export async function captureSnap(): Promise<Snap | null> {
  const act = useSnapStore.getState().actions;
  act.setCapturing(true);
  act.setError(null);
  try {
    const snap = snapFromCapture(await shellApi.captureGameSnap());
    act.add(snap);
    const label = snap.game ? SNAP_GAMES[snap.game]?.label ?? snap.game : null;
    showToast({ variant: 'success', title: tr('gameSnap.captured', 'Capture réussie'), description: label ? tr('gameSnap.detected', 'Jeu détecté : {{game}}', { game: label }) : tr('gameSnap.savedSize', '{{w}}×{{h}}px sauvegardé', { w: snap.width, h: snap.height }) });
    return snap;
  } catch (e) {
    const text = errorText(e);
    act.setError(text);
    showToast({ variant: 'warning', title: tr('gameSnap.failed', 'Capture impossible'), description: text, durationMs: 4000 });
    return null;
  } finally {
    act.setCapturing(false);
  }
}

export function GameSnap() {
  const { t } = useTranslation();
  const snaps = useSnapStore((s) => s.snaps);
  const capturing = useSnapStore((s) => s.capturing);
  const active = useGameActivityStore((s) => s.activeGame);
  const activeLabel = active ? SNAP_GAMES[active]?.label ?? null : null;
  const [filter, setFilter] = useState<string>('all');
  const [openId, setOpenId] = useState<string | null>(null);
  const favorites = snaps.filter((s) => s.favorite).length;
  const shown = snaps.filter((s) => filter === 'all' || (filter === 'fav' ? s.favorite : s.game === filter));
  const open = snaps.find((s) => s.id === openId) ?? null;
  const capture = async () => {
    const snap = await captureSnap();
    if (snap) setOpenId(snap.id);
  };
  return (
    <div className="qzn-game-snap" data-testid="game-snap">
      <header className="qzn-snap-head">
        <div>
          <h2>{t('mainViews.gamesnap', 'Dido Deru Razeze')}</h2>
          <small className="qzn-snap-muted">{t('gameSnap.subtitle', 'Capture écran · détection jeu · galerie')}</small>
        </div>
        {activeLabel && <span className="qzn-chip" data-testid="snap-active-game">{tr('gameSnap.detected', 'Jeu détecté : {{game}}', { game: activeLabel })}</span>}
        <Button disabled={capturing} onClick={() => void capture()} data-testid="snap-capture">{capturing ? t('gameSnap.capturing', 'Capture…') : t('gameSnap.capture', CAPTURE)}</Button>
      </header>
      {snaps.length > 0 && (
        <div role="tablist" className="qzn-snap-filters" data-testid="snap-filters">
          <button type="button" role="tab" aria-selected={filter === 'all'} onClick={() => setFilter('all')}>{t('gameSnap.all', 'Tout')} ({snaps.length})</button>
          {favorites > 0 && <button type="button" role="tab" aria-selected={filter === 'fav'} onClick={() => setFilter('fav')}>{t('gameSnap.favorites', 'Favoris')} ({favorites})</button>}
          {Object.entries(SNAP_GAMES).map(([key, g]) => {
            const n = snaps.filter((s) => s.game === key).length;
            return n > 0 ? <button key={key} type="button" role="tab" aria-selected={filter === key} onClick={() => setFilter(key)}>{g.icon} {g.label} ({n})</button> : null;
          })}
        </div>
      )}
      {snaps.length === 0 ? (
        <div data-testid="snap-empty">
          <strong>{t('gameSnap.emptyTitle', 'Aucune capture pour l’instant')}</strong>
          <p className="qzn-snap-muted">{activeLabel ? tr('gameSnap.emptyDetected', '{{game}} est détecté — clique sur "{{button}}" pour archiver une manche.', { game: activeLabel, button: t('gameSnap.capture', CAPTURE) }) : t('gameSnap.emptyText', 'Lance un jeu pour la détection auto, ou capture quand même avec le bouton ci-dessus.')}</p>
        </div>
      ) : shown.length === 0 ? (
        <p className="qzn-snap-muted" data-testid="snap-filter-empty">{t('gameSnap.filterEmpty', 'Aucun snap dans ce filtre')}</p>
      ) : (
        <ul className="qzn-snap-grid" data-testid="snap-grid">
          {shown.map((s) => (
            <li key={s.id} data-snap={s.id}>
              <button type="button" className="qzn-snap-card" aria-pressed={openId === s.id} onClick={() => setOpenId(s.id)}>
                <img src={s.thumbnail} alt="" loading="lazy" width={160} />
                {s.favorite && <span className="qzn-snap-fav" aria-label={t('gameSnap.favorite', 'Favori')}>★</span>}
                <span className="qzn-snap-meta">
                  {s.game && SNAP_GAMES[s.game] && <span className="qzn-chip">{SNAP_GAMES[s.game].label}</span>}
                  <span className={`qzn-snap-caption${s.caption ? '' : ' empty'}`}>{s.caption || t('gameSnap.noCaption', 'Sans légende')}</span>
                  <small className="qzn-snap-date">{dateText(s.capturedAt)}</small>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {open && <SnapDrawer snap={open} onClose={() => setOpenId(null)} />}
    </div>
  );
}

function SnapDrawer({ snap, onClose }: { snap: Snap; onClose(): void }) {
  const { t } = useTranslation();
  const act = useSnapStore((s) => s.actions);
  const [tag, setTag] = useState('');
  const addTag = () => {
    act.setTags(snap.id, withTag(snap.tags, tag));
    setTag('');
  };
  const openFolder = () =>
    void shellApi.openSnapFolder(snap.path).catch((e) => showToast({ variant: 'danger', title: t('gameSnap.folderFailed', 'Impossible d’ouvrir le dossier'), description: errorText(e), userError: true }));
  const remove = async () => {
    await shellApi.deleteSnapFile(snap.path).catch(() => undefined);
    act.remove(snap.id);
    onClose();
    showToast({ variant: 'success', title: t('gameSnap.deleted', 'Snap supprimé'), description: t('gameSnap.deletedText', 'Retiré de la galerie et du disque.') });
  };
  return (
    <aside className="qzn-snap-drawer" data-testid="snap-drawer" aria-label={tr('gameSnap.captureOf', 'Capture du {{date}}', { date: dateText(snap.capturedAt) })}>
      <header>
        <div>
          <h3>{tr('gameSnap.captureOf', 'Capture du {{date}}', { date: dateText(snap.capturedAt) })}</h3>
          <small className="qzn-snap-muted">{snap.width} × {snap.height} px{snap.game ? ` · ${SNAP_GAMES[snap.game]?.label ?? snap.game}` : ''}</small>
        </div>
        <button type="button" className="qzn-icon-btn" aria-label={t('gameSnap.close', 'Fermer')} title={t('gameSnap.close', 'Fermer')} onClick={onClose}>×</button>
      </header>
      <img src={snap.thumbnail} alt="" width={320} />
      <label>
        {t('gameSnap.caption', 'Légende')}
        <textarea className="qzn-input" rows={2} value={snap.caption} onChange={(e) => act.setCaption(snap.id, cutCaption(e.target.value))} data-testid="snap-caption" />
      </label>
      <small className="qzn-snap-count">{Array.from(snap.caption).length}/{MAX_CAPTION}</small>
      <div className="qzn-snap-row">
        {snap.tags.map((tg) => (
          <button key={tg} type="button" className="qzn-chip" onClick={() => act.setTags(snap.id, snap.tags.filter((x) => x !== tg))}>#{tg}</button>
        ))}
        <input className="qzn-input" value={tag} placeholder={t('gameSnap.tag', 'Tag')} aria-label={t('gameSnap.tag', 'Tag')} disabled={snap.tags.length >= MAX_TAGS} onChange={(e) => setTag(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && addTag()} data-testid="snap-tag" />
        <button type="button" className="qzn-icon-btn" aria-label={t('gameSnap.addTag', 'Ajouter le tag')} title={t('gameSnap.addTag', 'Ajouter le tag')} disabled={snap.tags.length >= MAX_TAGS} onClick={addTag}>+</button>
      </div>
      <div className="qzn-snap-row">
        <Button variant="secondary" onClick={() => act.toggleFavorite(snap.id)} data-testid="snap-favorite">{snap.favorite ? t('gameSnap.favorite', 'Favori') : t('gameSnap.makeFavorite', 'Favoriser')}</Button>
        <Button variant="secondary" onClick={openFolder} data-testid="snap-folder">{t('gameSnap.folder', 'Dossier')}</Button>
        <Button variant="danger" onClick={() => void remove()} data-testid="snap-delete">{t('gameSnap.delete', 'Supprimer')}</Button>
      </div>
    </aside>
  );
}
