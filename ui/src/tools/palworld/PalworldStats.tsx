// The Palworld rankings of a server party: the world save is read (from the
// recorded install's data folder for a server on this machine, over SFTP for
// a public one), its players are scored with the weights of the party's group
// (the defaults when they cannot be read) and ranked by score, by pals, by
// shiny and by boss pals, with the species list and their tamers.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { serverFolderOf, serverToolsApi, useInstallState, type ServerCtx } from '../../servers';
import { palworldApi } from './api';
import { DEFAULT_PALWORLD_WEIGHTS, rankWorld, type PalworldPlayerScore } from './scoring';

type View = 'byScore' | 'byPals' | 'byLucky' | 'byBoss' | 'species';
const VIEWS: View[] = ['byScore', 'byPals', 'byLucky', 'byBoss', 'species'];
const LABELS: Record<View, string> = { byScore: 'Score', byPals: 'Pals', byLucky: 'Shiny', byBoss: 'Boss', species: 'Espèces' };
const MEDALS = ['🥇', '🥈', '🥉'];

function figureOf(view: View, p: PalworldPlayerScore): string {
  if (view === 'byPals') return `${p.pals} · Σ${p.palLevels}`;
  if (view === 'byLucky') return String(p.lucky);
  if (view === 'byBoss') return String(p.boss);
  return String(p.score);
}

export function PalworldStats({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const { state } = useInstallState(ctx.party.id);
  const folder = serverFolderOf(state);
  const remote = ctx.party.partyType === 'dedicated';
  const source = remote ? (ctx.sftpConfig ? 'sftp' : null) : folder;
  const [world, setWorld] = useState<unknown>(null);
  const [weights, setWeights] = useState(DEFAULT_PALWORLD_WEIGHTS);
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<View>('byScore');
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    // The group's weights; the defaults stay when they cannot be read.
    palworldApi.weightsForParty(ctx.party.id).then((w) => live && setWeights(w), () => undefined);
    return () => {
      live = false;
    };
  }, [ctx.party.id]);

  useEffect(() => {
    if (!source) return undefined;
    let live = true;
    setError(null);
    const read = source === 'sftp' && remote ? serverToolsApi.palworldWorldStatsSftp(ctx.party.id) : palworldApi.worldStats(source);
    read.then(
      (stats) => {
        if (!live) return;
        setWorld(stats);
        setError(null);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [source, remote, ctx.party.id, round]);

  const rankings = useMemo(() => (world ? rankWorld(world, weights) : null), [world, weights]);
  const refresh = useCallback(() => setRound((r) => r + 1), []);

  return (
    <div className="qzn-srv-panel" data-testid="palworld-stats">
      <h5>{t('palworldStats.title', 'Statistiques Palworld')}</h5>
      {!source && <p className="qzn-srv-muted">{remote ? t('palworldStats.needSftp', "Les statistiques lisent la sauvegarde du monde : configure d'abord l'accès SFTP (onglet FTP).") : t('palworldStats.noFolder', 'Dossier de données du serveur introuvable (réinstalle ou ré-enregistre la config).')}</p>}
      {source && !error && !rankings && <p className="qzn-srv-muted">{t('palworldStats.reading', 'Lecture de la sauvegarde du monde…')}</p>}
      {error && <p className="qzn-live-error" data-testid="palworld-stats-error">{error}</p>}
      {rankings && (
        <>
          <p className="qzn-srv-muted" data-testid="palworld-weights">{t('palworldStats.weights', 'Barème : niveau ×{{wPlayerLevel}} · niveaux des pals ×{{wPalLevel}} · normal ×{{wPalNormal}} · shiny ×{{wPalShiny}} · boss ×{{wPalBoss}}', { ...weights })}</p>
          <div className="qzn-live-tabs" role="tablist">
            {VIEWS.map((v) => (
              <button key={v} type="button" role="tab" aria-selected={view === v} className={view === v ? 'on' : ''} data-view={v} onClick={() => setView(v)}>
                {t(`palworldStats.${v}`, LABELS[v])}
              </button>
            ))}
            <button type="button" onClick={refresh}>{t('palworldStats.refresh', 'Relire la sauvegarde')}</button>
          </div>
          {rankings.byScore.length === 0 && <p className="qzn-srv-muted">{t('palworldStats.empty', 'Aucun joueur dans la sauvegarde.')}</p>}
          {view === 'species' ? (
            <ul className="qzn-live-list" data-testid="palworld-species">
              {rankings.species.map((s) => (
                <li key={s.species} data-species={s.species}><b>{s.species}</b> — {s.owners.join(', ')}</li>
              ))}
            </ul>
          ) : (
            <ol className="qzn-live-list" data-testid="palworld-ranking">
              {rankings[view].map((p, i) => (
                <li key={p.uid} data-player={p.name} data-score={p.score}>
                  <span>{MEDALS[i] ?? `${i + 1}.`}</span> <b>{p.name}</b> <small>{t('palworldStats.level', 'Niv.')} {p.level}</small> <span className="qzn-live-figure">{figureOf(view, p)}</span>
                </li>
              ))}
            </ol>
          )}
        </>
      )}
    </div>
  );
}
