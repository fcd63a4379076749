// The 1-v-1 room: quick match, a private game's code to share, or a friend's
// code to join; once an opponent is found, the duel is launched.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '../../shell/kit';
import type { NetSession } from '../api';
import type { CatalogueEntry } from '../catalogue';
import { STATUS_POLL_MS, useOnlineDuelStore } from '../hub/duelStore';
import { JoinCodeForm } from './JoinCodeForm';

export function RoomDialog({ game, onClose, onLaunch }: { game: CatalogueEntry; onClose: () => void; onLaunch: (session: NetSession) => void }) {
  const { t } = useTranslation();
  const duel = useOnlineDuelStore();
  const [view, setView] = useState<'menu' | 'join'>('menu');
  const [code, setCode] = useState('');
  const [copied, setCopied] = useState(false);
  const launched = useRef(false);

  useEffect(() => {
    useOnlineDuelStore.getState().reset();
    return () => {
      if (!launched.current) void useOnlineDuelStore.getState().leave();
    };
  }, []);

  // A host pulls so that the guest's arrival turns the session active.
  const hosting = !!duel.hostingCode && duel.session?.status === 'open';
  useEffect(() => {
    if (!hosting) return;
    const id = setInterval(() => void useOnlineDuelStore.getState().refreshSession(), STATUS_POLL_MS);
    return () => clearInterval(id);
  }, [hosting]);

  useEffect(() => {
    if (!copied) return;
    const id = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(id);
  }, [copied]);

  const launch = (s: NetSession) => {
    launched.current = true;
    onLaunch(s);
  };

  const s = duel.session;
  let body;
  if (s && s.status === 'active') {
    body = (
      <div className="qzn-room-view" data-testid="room-found">
        <strong>{t('miniGamesHub.room.found', 'Adversaire trouvé')}</strong>
        <p>
          {s.role === 'host' ? t('miniGamesHub.room.youHost', 'Toi (hôte)') : t('miniGamesHub.room.you', 'Toi')} {t('miniGamesHub.room.versus', 'contre')}{' '}
          <b data-testid="room-opponent">{s.opponentPseudo || t('miniGamesHub.room.opponent', 'Adversaire')}</b>
        </p>
        <div className="qzn-room-actions">
          <Button variant="secondary" data-testid="room-leave" onClick={onClose}>{t('miniGamesHub.room.leave', 'Quitter')}</Button>
          <Button data-testid="room-launch" onClick={() => launch(s)}>{t('miniGamesHub.room.launch', 'Lancer la partie')}</Button>
        </div>
      </div>
    );
  } else if (duel.queueStatus === 'waiting') {
    body = (
      <div className="qzn-room-view" data-testid="room-waiting">
        <p>{t('miniGamesHub.room.searching', 'Recherche d’un adversaire…')}</p>
        <Button variant="secondary" data-testid="room-cancel-queue" onClick={() => void duel.cancelQueue()}>{t('miniGamesHub.room.cancel', 'Annuler')}</Button>
      </div>
    );
  } else if (duel.hostingCode) {
    const hostCode = duel.hostingCode;
    body = (
      <div className="qzn-room-view" data-testid="room-hosting">
        <p>{t('miniGamesHub.room.shareCode', 'Partage ce code à ton adversaire :')}</p>
        <button
          type="button"
          className="qzn-room-code"
          data-testid="room-code"
          title={t('miniGamesHub.room.copyCode', 'Copier le code')}
          onClick={() => void navigator.clipboard?.writeText(hostCode).then(() => setCopied(true), () => undefined)}
        >
          {hostCode} {copied && <span data-testid="room-code-copied">✓</span>}
        </button>
        <p className="qzn-muted">{t('miniGamesHub.room.waitingOpponent', 'En attente de l’adversaire…')}</p>
        <Button variant="secondary" data-testid="room-cancel-game" onClick={() => void duel.leave()}>{t('miniGamesHub.room.cancelGame', 'Annuler la partie')}</Button>
      </div>
    );
  } else if (view === 'join') {
    body = (
      <JoinCodeForm
        code={code}
        onCode={setCode}
        busy={duel.busy}
        onJoin={() => void duel.joinCode(code)}
        onBack={() => setView('menu')}
        label={t('miniGamesHub.room.codeLabel', 'Code de la partie')}
        backText={t('miniGamesHub.room.back', 'Retour')}
        joinText={t('miniGamesHub.room.join', 'Rejoindre')}
      />
    );
  } else {
    body = (
      <div className="qzn-room-menu" data-testid="room-menu">
        <Button data-testid="room-quick" disabled={duel.busy} onClick={() => void duel.quickJoin(game.id)}>{t('miniGamesHub.room.quick', 'Match rapide')}</Button>
        <Button variant="secondary" data-testid="room-create" disabled={duel.busy} onClick={() => void duel.createCode(game.id)}>{t('miniGamesHub.room.create', 'Créer une partie privée')}</Button>
        <Button variant="secondary" data-testid="room-by-code" onClick={() => setView('join')}>{t('miniGamesHub.room.byCode', 'Rejoindre par code')}</Button>
      </div>
    );
  }

  return (
    <Dialog open onClose={onClose} title={t('miniGamesHub.room.title', '{{game}} — Multijoueur en ligne', { game: game.title })} description={t('miniGamesHub.room.intro', 'Affronte un autre joueur, chacun chez soi.')} size="sm">
      <div className="qzn-room" data-testid="room-dialog" data-game={game.id}>
        {duel.error && <p className="qzn-room-error" role="alert" data-testid="room-error">{duel.error}</p>}
        {body}
      </div>
    </Dialog>
  );
}
