// "Mini-Games": figures per game, disabling and re-enabling a game, and the
// purge of all its scores.
import type { MinigameOverview } from '../../generated/games.records';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState, Spinner } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { ServedSectionProps } from '../../staff';
import { staffApi } from '../api';
import { gameById } from '../catalogue';

type GameFigures = MinigameOverview;

export function MinigamesSection({ recordAction }: ServedSectionProps) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<GameFigures[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      const answer = await staffApi.overview();
      setRows(Array.isArray(answer) ? (answer as GameFigures[]) : []);
      setError(null);
    } catch (e) {
      setRows([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  const fail = (e: unknown) => showToast({ variant: 'danger', title: t('adminLists.failed'), description: errorText(e), userError: true });
  const toggle = async (g: GameFigures) => {
    try {
      await staffApi.setEnabled(g.game, g.disabled);
      recordAction('minigame', `${g.disabled ? 'enable' : 'disable'} ${g.game}`, `game-${g.game}`);
      showToast({ variant: 'success', title: t('adminGames.toggled'), description: g.game });
      void load();
    } catch (e) {
      fail(e);
    }
  };
  const purge = async (g: GameFigures, title: string) => {
    if (!(await askConfirmation(t('adminGames.confirmPurge', { n: g.plays, title })))) return;
    try {
      const deleted = await staffApi.clearScores(g.game);
      const n = typeof deleted === 'number' ? deleted : g.plays;
      recordAction('minigame', `purge ${g.game} (${n})`, `game-${g.game}`);
      showToast({ variant: 'success', title: t('adminGames.purged', { title, n }) });
      void load();
    } catch (e) {
      fail(e);
    }
  };
  return (
    <div>
      <h2>{t('adminShell.sec.minigames.label')}</h2>
      <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminLists.refresh')}</Button>
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!rows ? <Spinner /> : rows.length === 0 ? <EmptyState title={t('adminGames.empty')} /> : (
        <ul className="qzn-admin-list">
          {rows.map((g) => {
            const title = gameById(g.game)?.title ?? g.game;
            return (
              <li key={g.game} className="qzn-admin-card" data-testid={`admin-minigame-${g.game}`}>
                <div className="qzn-admin-row">
                  <strong>{title}</strong>
                  {g.disabled && <span className="qzn-admin-pill is-strong">{t('adminGames.disabled')}</span>}
                </div>
                <p className="qzn-muted">{t('adminGames.figures', { plays: g.plays, players: g.players, launches: g.launches, avg: Math.round((g.avg_session_ms || 0) / 1000), best: g.best_score })}</p>
                <div className="qzn-admin-row">
                  <Button size="sm" variant="secondary" onClick={() => void toggle(g)}>{t(g.disabled ? 'adminGames.enable' : 'adminGames.disable')}</Button>
                  <Button size="sm" variant="secondary" disabled={g.plays === 0} onClick={() => void purge(g, title)}>{t('adminGames.purge')}</Button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
