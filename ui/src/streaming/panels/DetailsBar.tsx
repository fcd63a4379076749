// The stream details bar: title, game, capture quality, recording, cover
// picture and description. Everything lands in the stream's meta store,
// which the broadcast reads when going live and follows while live.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FileText, X } from 'lucide-react';
import type { OfficialGame } from '../../generated/groups.records';
import { groupPageApi, groupsApi } from '../../groups/api';
import { useGroupsStore } from '../../groups';
import { useStreamMetaStore } from '../broadcast/metaStore';
import { clampCaptureChoice, offeredCaptureProfiles, physicalScreenHeight } from '../broadcast/quality';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { UploadButton } from '../studio/panels';
import { FormatField } from './FormatField';
import { TITLE_MAX } from './commands';

export const IMAGE_ACCEPT = 'image/png,image/jpeg,image/webp,image/gif';

export interface GameChoice { slug: string; label: string }
/** The user's official games whose group the user belongs to. */
export function gameChoices(official: readonly OfficialGame[], myGroupIds: ReadonlySet<string>): GameChoice[] {
  const seen = new Set<string>();
  const out: GameChoice[] = [];
  for (const r of official) {
    const slug = r.slug.trim();
    if (!slug || seen.has(slug) || !myGroupIds.has(r.group_id)) continue;
    seen.add(slug);
    out.push({ slug, label: r.display_name || slug });
  }
  return out;
}

function useGameChoices(): GameChoice[] {
  const groups = useGroupsStore((s) => s.groups);
  const [choices, setChoices] = useState<GameChoice[]>([]);
  useEffect(() => {
    let live = true;
    void (async () => {
      const official = await groupPageApi.officialGames().catch((): OfficialGame[] => []);
      let ids = new Set(groups.map((g) => String(g.id)));
      if (ids.size === 0) {
        const mine = await groupsApi.myList().catch(() => []);
        ids = new Set(mine.map((g) => g.id));
      }
      if (live) setChoices(gameChoices(official, ids));
    })();
    return () => {
      live = false;
    };
  }, [groups]);
  return choices;
}

export function DetailsBar() {
  const { t } = useTranslation();
  const meta = useStreamMetaStore();
  const onAir = useLiveStreamStore((s) => s.status !== 'idle');
  const games = useGameChoices();
  const offered = useMemo(() => offeredCaptureProfiles(physicalScreenHeight(window.screen?.height ?? 1080, window.devicePixelRatio)), []);
  useEffect(() => {
    const chosen = clampCaptureChoice(meta.captureQuality, offered);
    if (chosen !== meta.captureQuality) meta.actions.setCaptureQuality(chosen);
  }, [offered, meta.captureQuality, meta.actions]);
  // The description opens on demand, so the stage keeps its place on screen.
  const [describing, setDescribing] = useState(false);
  const gameValue = meta.gameSlug ?? '';
  const knownGame = games.some((g) => g.slug === gameValue);
  return (
    <section className="qzn-details" data-testid="studio-details">
      <div className="qzn-details-row">
        <input
          className="qzn-studio-title"
          value={meta.title}
          maxLength={TITLE_MAX}
          placeholder={t('streamPanels.details.titlePlaceholder', 'Titre du direct…')}
          onChange={(e) => meta.actions.setTitle(e.target.value.slice(0, TITLE_MAX))}
          data-testid="studio-title"
          aria-label={t('streamPanels.details.title', 'Titre')}
        />
        <select
          value={gameValue}
          onChange={(e) => meta.actions.setGame(e.target.value || null, games.find((g) => g.slug === e.target.value)?.label)}
          aria-label={t('streamPanels.details.game', 'Jeu')}
          data-testid="studio-game"
        >
          <option value="">{t('streamPanels.details.noGame', 'Qu3nzo (aucun jeu)')}</option>
          {!knownGame && gameValue && <option value={gameValue}>{meta.gameLabel}</option>}
          {games.map((g) => (
            <option key={g.slug} value={g.slug}>{g.label}</option>
          ))}
        </select>
        <select value={meta.captureQuality} onChange={(e) => meta.actions.setCaptureQuality(e.target.value)} aria-label={t('streamPanels.details.quality', 'Qualité de capture')} data-testid="studio-quality">
          {offered.map((p) => (
            <option key={p.id} value={p.id}>{`${p.label} · ${p.fps} fps`}</option>
          ))}
        </select>
        <label className="qzn-studio-check qzn-details-record" data-on={meta.record || undefined} title={t('streamPanels.details.recordTip', 'Ce direct sera enregistré en VOD privée (1 mois, renouvelable)')} data-testid="studio-record-toggle">
          <input type="checkbox" checked={meta.record} disabled={onAir} onChange={(e) => meta.actions.setRecord(e.target.checked)} data-testid="studio-record" />
          {meta.record ? t('streamPanels.details.recordOn', 'Enregistrement activé') : t('streamPanels.details.record', 'Enregistrer')}
        </label>
        <div className="qzn-details-cover">
          {meta.image ? (
            <>
              <img src={meta.image} alt="" data-testid="studio-cover" />
              <button type="button" className="qzn-studio-icon" title={t('streamPanels.details.coverRemove', 'Retirer la couverture')} onClick={() => meta.actions.setImage(null)} data-testid="studio-cover-remove">
                <X size={14} />
              </button>
            </>
          ) : (
            <UploadButton accept={IMAGE_ACCEPT} onUploaded={(url) => meta.actions.setImage(url)} label={t('streamPanels.details.cover', 'Couverture')} testId="studio-cover-add" />
          )}
        </div>
        <button type="button" className="qzn-studio-chip" aria-pressed={describing} aria-expanded={describing} onClick={() => setDescribing(!describing)} data-testid="studio-description-toggle" data-filled={meta.description ? true : undefined}>
          <FileText size={14} /> {t('streamPanels.details.descriptionButton', 'Description')}
          {meta.description ? ' ✓' : ''}
        </button>
      </div>
      {describing && <FormatField value={meta.description} onChange={meta.actions.setDescription} placeholder={t('streamPanels.details.description', 'Description du direct')} testId="studio-description" />}
    </section>
  );
}
