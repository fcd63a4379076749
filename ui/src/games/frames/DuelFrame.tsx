// The frame around a network duel: who plays whom, the game itself over the
// relay, and what the stake did once the outcome is known.
import { useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import type { NetPull, NetSession } from '../api';
import { DUEL_STAKE, type CatalogueEntry } from '../catalogue';
import type { DuelOutcome, Lazy, NetworkGameProps } from '../contracts';
import { NETWORK_GAMES } from '../duels/registry';
import { QUIZ_NETWORK_GAMES } from '../quiz/registry';
import { awaitDuelWin, settleLoss } from '../hub/duelResult';
import { useOnlineDuelStore } from '../hub/duelStore';
import { playSound } from '../hub/sounds';

export function networkGameFor(slug: string, gameId: string): Lazy<NetworkGameProps> | undefined {
  const all: Record<string, Lazy<NetworkGameProps>> = { ...NETWORK_GAMES, ...QUIZ_NETWORK_GAMES };
  return all[slug] ?? all[gameId];
}

type Toast = { kind: 'win' | 'loss'; title: string; text: string };

export function DuelFrame({ game, session, onClose }: { game: CatalogueEntry; session: NetSession; onClose: () => void }) {
  const { t } = useTranslation();
  const [Game, setGame] = useState<ComponentType<NetworkGameProps> | null | 'none'>(null);
  const [toast, setToast] = useState<Toast | null>(null);
  const handled = useRef(false);
  const closed = useRef(false);
  const isHost = session.role === 'host';
  const opponent = session.opponentPseudo || '';

  useEffect(() => {
    const load = networkGameFor(session.gameSlug, game.id);
    if (!load) return setGame('none');
    let live = true;
    load().then((c) => live && setGame(() => c), () => live && setGame('none'));
    return () => {
      live = false;
    };
  }, [session.gameSlug, game.id]);

  // Leaving the screen without "Quitter" leaves the session too (checked a
  // tick later: a remount in development is not a departure).
  const mounted = useRef(false);
  const sessionId = session.id;
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      setTimeout(() => {
        if (mounted.current || closed.current) return;
        closed.current = true;
        if (useOnlineDuelStore.getState().session?.id === sessionId) void useOnlineDuelStore.getState().leave();
      }, 0);
    };
  }, [sessionId]);

  const quit = useCallback(() => {
    closed.current = true;
    void useOnlineDuelStore.getState().leave();
    onClose();
  }, [onClose]);

  const push = useCallback((payload: string) => {
    void useOnlineDuelStore.getState().push(payload).catch(() => undefined);
  }, []);
  const pull = useCallback(async (): Promise<NetPull> => {
    const r = await useOnlineDuelStore.getState().pull();
    if (!r) throw new Error('no session');
    return r;
  }, []);

  // In the frame while it is open, else among the app's toasts.
  const announce = useCallback((toast: Toast) => {
    if (!closed.current) return setToast(toast);
    showToast({ title: toast.title, description: toast.text, variant: toast.kind === 'win' ? 'success' : 'warning' });
  }, []);

  const onResult = useCallback((outcome: DuelOutcome) => {
    // A draw moves nothing and leaves the next result of this frame to count.
    if (outcome === 'draw' || handled.current) return;
    handled.current = true;
    const name = opponent || t('miniGamesHub.duel.yourOpponent', 'ton adversaire');
    if (outcome === 'loss') {
      playSound('gameOver');
      void settleLoss(session.id).then((paid) => {
        if (paid) announce({ kind: 'loss', title: `−${paid.loserPaid} 💎`, text: t('miniGamesHub.duel.lossText', 'Mise cédée à {{name}}.', { name }) });
      });
    } else {
      playSound('victory');
      void awaitDuelWin(session.id).then((won) => {
        if (won) announce({ kind: 'win', title: `+${DUEL_STAKE} 💎`, text: t('miniGamesHub.duel.winText', 'Tu remportes la mise face à {{name}} !', { name }) });
      });
    }
  }, [announce, opponent, session.id, t]);

  useEffect(() => {
    if (!toast) return;
    const id = setTimeout(() => setToast(null), 6000);
    return () => clearTimeout(id);
  }, [toast]);

  return (
    <Dialog open onClose={quit} size="xl" title={`${game.emoji} ${game.title}`}>
      <div className="qzn-duel-frame" data-testid="duel-frame" data-game={game.id}>
        <div className="qzn-frame-head">
          <Button variant="secondary" size="sm" data-testid="duel-quit" onClick={quit}>{t('miniGamesHub.duel.quit', 'Quitter')}</Button>
          <span className="qzn-muted" data-testid="duel-role">
            {t('miniGamesHub.duel.online', 'En ligne · {{role}}', { role: isHost ? t('miniGamesHub.duel.host', 'Hôte') : t('miniGamesHub.duel.guest', 'Invité') })}
          </span>
          <span>
            {t('miniGamesHub.duel.you', 'Toi')} {t('miniGamesHub.duel.versus', 'contre')} <b data-testid="duel-opponent">{opponent || t('miniGamesHub.room.opponent', 'Adversaire')}</b>
          </span>
          <span className="qzn-game-badge">{t('miniGamesHub.duel.stake', 'Mise : {{gems}} 💎', { gems: DUEL_STAKE })}</span>
        </div>
        <div className="qzn-frame-stage">
          {Game === 'none' ? (
            <div data-testid="duel-unavailable">
              <EmptyState
                title={t('miniGamesHub.duel.unavailableTitle', 'Mode en ligne bientôt disponible')}
                description={t('miniGamesHub.duel.unavailableText', 'La salle réseau est prête. L’implémentation jouable de ce jeu en ligne arrive très vite.')}
              />
            </div>
          ) : Game ? (
            <Game session={session} isHost={isHost} push={push} pull={pull} onLeave={quit} onResult={onResult} />
          ) : null}
        </div>
        {toast && (
          <div className={`qzn-frame-toast qzn-frame-toast-${toast.kind}`} role="status" data-testid={`duel-toast-${toast.kind}`}>
            <strong>{toast.title}</strong> <span>{toast.text}</span>
          </div>
        )}
      </div>
    </Dialog>
  );
}
