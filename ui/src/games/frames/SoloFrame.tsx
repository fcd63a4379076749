// The frame around a solo game (and, without the leaderboard, around a
// two-player game played by turns on this device): the play-time session,
// the running score and tiers, the result card with the remote rank and the
// gems won, and the player's rank beside the world top ten.
import { useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useGemsWalletStore } from '../../market';
import { scoresApi, type LeaderboardEntry, type MyRank, type ScoreSubmitResult } from '../api';
import { SOLO_DAILY_GEMS, type CatalogueEntry } from '../catalogue';
import type { Lazy, SoloGameProps } from '../contracts';
import { scoreText, liveRank } from '../hub/logic';
import { isMuted, playSound, setMuted } from '../hub/sounds';
import { useAchievementsStore, useAchievementToasts, useLocalScoresStore } from '../hub/stores';
import { Confetti } from './Confetti';
import { TouchControls, hasTouchControls, useSmallScreen } from './TouchControls';

interface ResultCard { score: number; isNewBest: boolean; rank: number | null; totalPlayers: number | null; isTop1: boolean; gemsAwarded: number }

/** Opens a play-time session for the frame's life; an end asked before the
 *  start has answered is sent as soon as the id arrives. */
function usePlaySession(gameId: string, enabled: boolean) {
  useEffect(() => {
    if (!enabled || !useAuthStore.getState().token) return;
    const started = Date.now();
    let id: number | null = null;
    let ended = false;
    const end = () => {
      if (id !== null && id > 0) void scoresApi.sessionEnd(id, Date.now() - started).catch(() => undefined);
    };
    scoresApi.sessionStart(gameId).then((v) => {
      id = v;
      if (ended) end();
    }, () => undefined);
    return () => {
      ended = true;
      end();
    };
  }, [gameId, enabled]);
}

export function SoloFrame({ game, load, ranked = true, onClose }: { game: CatalogueEntry; load: Lazy<SoloGameProps> | undefined; ranked?: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const signedIn = useAuthStore((s) => !!s.token);
  const local = useLocalScoresStore((s) => s.scoresByGameId[game.id]);
  const [Game, setGame] = useState<ComponentType<SoloGameProps> | null | 'none'>(null);
  const [resetKey, setResetKey] = useState(1);
  const [tier, setTier] = useState(1);
  const [run, setRun] = useState(0);
  const [carried, setCarried] = useState(0);
  const [bounce, setBounce] = useState(0);
  const [cleared, setCleared] = useState<{ tier: number; total: number } | null>(null);
  const [card, setCard] = useState<ResultCard | null>(null);
  const [myRank, setMyRank] = useState<MyRank | null>(null);
  const [top, setTop] = useState<LeaderboardEntry[] | null>(null);
  const [muted, setMute] = useState(isMuted());
  const small = useSmallScreen();
  const cardRef = useRef<ResultCard | null>(null);
  cardRef.current = card;
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  usePlaySession(game.id, ranked);

  useEffect(() => {
    if (!load) return setGame('none');
    let on = true;
    load().then((c) => on && setGame(() => c), () => on && setGame('none'));
    return () => {
      on = false;
    };
  }, [load]);

  const reloadRanks = useCallback(() => {
    if (!ranked || !useAuthStore.getState().token) return;
    setTop(null);
    void Promise.all([
      scoresApi.myRank(game.id).catch(() => null),
      scoresApi.leaderboard(game.id, { kind: 'world' }, 10).catch(() => [] as LeaderboardEntry[]),
    ]).then(([r, rows]) => {
      if (!live.current) return;
      setMyRank(r);
      setTop(rows);
    });
  }, [game.id, ranked]);
  useEffect(reloadRanks, [reloadRanks]);

  const finish = useCallback((total: number) => {
    const { isNewBest, remote } = useLocalScoresStore.getState().submit(game.id, total, ranked);
    const shown: ResultCard = { score: total, isNewBest, rank: null, totalPlayers: myRank?.totalPlayers || null, isTop1: false, gemsAwarded: 0 };
    setCard(shown);
    playSound(isNewBest && total > 0 ? 'newBest' : total > 0 ? 'victory' : 'gameOver');
    const fresh = useAchievementsStore.getState().evaluate();
    if (fresh.length > 0) {
      playSound('achievement');
      useAchievementToasts.getState().push(fresh);
    }
    void remote.then((r: ScoreSubmitResult | null) => {
      if (!r || !live.current) return;
      // A later game's card is not overwritten by this late answer.
      if (cardRef.current && cardRef.current.score === total) {
        setCard({ ...cardRef.current, isNewBest: r.isNewBest, rank: r.rank || null, totalPlayers: r.totalPlayers || null, isTop1: r.isTop1, gemsAwarded: r.gemsAwarded });
      }
      if (r.gemsAwarded > 0) {
        playSound('achievement');
        void useGemsWalletStore.getState().actions.hydrateFromBackend(useAuthStore.getState().token);
      }
      reloadRanks();
    });
  }, [game.id, ranked, myRank, reloadRanks]);

  const runRef = useRef(0);
  runRef.current = run;
  const onScore = useCallback((score: number) => {
    if (score > runRef.current && score > 0) {
      playSound('score');
      setBounce((b) => b + 1);
    }
    runRef.current = score;
    setRun(score);
  }, []);

  const carriedRef = useRef(0);
  carriedRef.current = carried;
  const tierRef = useRef(1);
  tierRef.current = tier;
  const onGameOver = useCallback((finalScore: number, tierCleared?: boolean) => {
    const total = carriedRef.current + finalScore;
    if (tierCleared) {
      playSound('newBest');
      setCarried(total);
      setRun(0);
      setCleared({ tier: tierRef.current, total });
      setTier(tierRef.current + 1);
      return;
    }
    finish(total);
  }, [finish]);

  const replay = () => {
    setRun(0);
    setCarried(0);
    setTier(1);
    setCleared(null);
    setCard(null);
    setBounce(0);
    setResetKey((k) => k + 1);
  };
  const nextTier = () => {
    setCleared(null);
    setResetKey((k) => k + 1);
  };
  const stop = () => {
    const total = cleared?.total ?? carried;
    if (total > 0) useLocalScoresStore.getState().submit(game.id, total, ranked);
    onClose();
  };

  const total = carried + run;
  const rank = liveRank(total, myRank?.bestScore ?? 0, myRank?.rank ?? 0, (top ?? []).map((r) => r.bestScore));
  const better = rank !== null && (myRank?.rank ?? 0) > 0 && (myRank?.rank ?? 0) > rank;
  const best = myRank && myRank.bestScore > 0 ? myRank.bestScore : local?.best ?? 0;
  const touch = small && ranked && hasTouchControls(game.id) && !card && !cleared;
  const stageClass = `qzn-frame-stage${touch ? ' qzn-frame-stage-touch' : small ? ' qzn-frame-stage-small' : ''}`;

  return (
    <Dialog open onClose={onClose} size="xl" title={`${game.emoji} ${game.title}`}>
      <div className="qzn-solo-frame" data-testid="solo-frame" data-game={game.id}>
        <div className="qzn-frame-head">
          <Button variant="secondary" size="sm" data-testid="frame-back" onClick={onClose}>{t('miniGamesHub.frame.back', 'Retour')}</Button>
          <span className="qzn-frame-score" data-testid="frame-score" key={bounce}>{scoreText(total)}</span>
          <span className="qzn-muted" data-testid="frame-tier">{t('miniGamesHub.frame.tier', 'Palier {{n}}', { n: tier })}</span>
          {!ranked && <span className="qzn-muted">{t('miniGamesHub.frame.hotSeat', 'Sur cet appareil · chacun son tour')}</span>}
          <Button variant="ghost" size="sm" data-testid="frame-replay" onClick={replay}>{t('miniGamesHub.frame.replay', 'Rejouer')}</Button>
          <Button variant="ghost" size="sm" aria-pressed={muted} data-testid="frame-mute" onClick={() => {
            setMuted(!muted);
            setMute(!muted);
          }}>{muted ? '🔇' : '🔊'} {t('miniGamesHub.frame.mute', 'Couper le son')}</Button>
        </div>
        <div className="qzn-solo-body">
          <div className="qzn-frame-main">
            <div className={stageClass}>
              {Game === 'none' ? (
                <div className="qzn-frame-missing" data-testid="frame-unavailable">
                  <p>{t('miniGamesHub.frame.unknownGame', 'Jeu inconnu : {{id}}', { id: game.id })}</p>
                  <p className="qzn-muted">{t('miniGamesHub.frame.unavailable', 'Ce jeu arrive bientôt dans la bibliothèque.')}</p>
                  <Button onClick={onClose}>{t('miniGamesHub.frame.close', 'Fermer')}</Button>
                </div>
              ) : Game && !card && !cleared ? (
                <Game key={resetKey} resetKey={resetKey} tier={tier} onScore={onScore} onGameOver={onGameOver} />
              ) : null}
              {(cleared || (card && card.isNewBest && card.score > 0)) && <Confetti key={`${resetKey}-${tier}`} />}
              {cleared && (
                <div className="qzn-frame-card" data-testid="frame-tier-card">
                  <h3>{t('miniGamesHub.frame.tierCleared', 'Palier {{n}} réussi !', { n: cleared.tier })}</h3>
                  <p className="qzn-frame-total">{scoreText(cleared.total)}</p>
                  <p>{t('miniGamesHub.frame.tierKept', 'Points conservés · niveau {{n}} plus difficile', { n: cleared.tier + 1 })}</p>
                  <div className="qzn-room-actions">
                    <Button data-testid="frame-next-tier" onClick={nextTier}>{t('miniGamesHub.frame.nextTier', 'Niveau {{n}}', { n: cleared.tier + 1 })}</Button>
                    <Button variant="secondary" data-testid="frame-stop" onClick={stop}>{t('miniGamesHub.frame.stop', 'Arrêter')}</Button>
                  </div>
                </div>
              )}
              {card && (
                <div className="qzn-frame-card" data-testid="frame-result">
                  <h3>{card.isNewBest && card.score > 0 ? t('miniGamesHub.frame.newRecord', '🏆 Nouveau record !') : t('miniGamesHub.frame.gameOver', 'Fin de partie')}</h3>
                  <p className="qzn-frame-total" data-testid="frame-result-score">{scoreText(card.score)}</p>
                  {card.isTop1 ? (
                    <p data-testid="frame-result-rank" className="qzn-frame-top1">{t('miniGamesHub.frame.top1', 'Top 1 mondial')}</p>
                  ) : card.rank ? (
                    <p data-testid="frame-result-rank">
                      {card.totalPlayers
                        ? t('miniGamesHub.frame.rankOf', 'Rang #{{rank}}/{{total}}', { rank: card.rank, total: card.totalPlayers })
                        : t('miniGamesHub.frame.rank', 'Rang #{{rank}}', { rank: card.rank })}
                    </p>
                  ) : null}
                  {card.gemsAwarded > 0 && (
                    <p className="qzn-frame-toast qzn-frame-toast-win" role="status" data-testid="frame-gems-toast">{t('miniGamesHub.frame.gems', '+{{n}} gems', { n: card.gemsAwarded })}</p>
                  )}
                  <div className="qzn-room-actions">
                    <Button data-testid="frame-result-replay" onClick={replay}>{t('miniGamesHub.frame.replay', 'Rejouer')}</Button>
                    <Button variant="secondary" data-testid="frame-library" onClick={onClose}>{t('miniGamesHub.frame.library', 'Bibliothèque')}</Button>
                  </div>
                </div>
              )}
            </div>
            {touch && Game !== 'none' && <TouchControls gameId={game.id} />}
          </div>
          {ranked && (
            <aside className="qzn-frame-side" data-testid="frame-side">
              <h4>{t('miniGamesHub.frame.myRank', 'Mon classement')}</h4>
              {signedIn ? (
                <>
                  <p className={better ? 'qzn-frame-rank qzn-frame-rank-up' : 'qzn-frame-rank'} data-testid="frame-live-rank">{rank !== null ? `#${rank}` : '—'}</p>
                  <p className="qzn-muted" data-testid="frame-players">
                    {myRank && myRank.rank > 0 ? t('miniGamesHub.frame.outOf', 'sur {{n}} joueurs', { n: myRank.totalPlayers }) : t('miniGamesHub.frame.unranked', 'Non classé')}
                  </p>
                  <p className="qzn-muted">{t('miniGamesHub.frame.bestLine', 'Record : {{n}}', { n: scoreText(best) })}</p>
                </>
              ) : (
                <p className="qzn-muted">{t('miniGamesHub.frame.signInRank', 'Connecte-toi pour être classé.')}</p>
              )}
              <h4>{t('miniGamesHub.frame.topTen', 'Top 10 mondial')}</h4>
              {signedIn && top === null ? (
                <ol className="qzn-frame-top">{[0, 1, 2, 3, 4].map((i) => <li key={i} className="qzn-skeleton-row" />)}</ol>
              ) : (top ?? []).length === 0 ? (
                <p className="qzn-muted">{t('miniGamesHub.frame.topEmpty', 'Personne n’a encore de score. Sois le premier #1 !')}</p>
              ) : (
                <ol className="qzn-frame-top" data-testid="frame-top-ten">
                  {(top ?? []).map((r) => (
                    <li key={r.userId}>
                      <span>{r.nickname || r.pseudo}</span> <b>{scoreText(r.bestScore)}</b>
                    </li>
                  ))}
                </ol>
              )}
              <p className="qzn-muted">{t('miniGamesHub.frame.dailyGems', '+5 gems/jour au #1', { gems: SOLO_DAILY_GEMS })}</p>
            </aside>
          )}
        </div>
      </div>
    </Dialog>
  );
}
