// The buddy finder dialog: the player enters the queue with an optional game
// and language, waits while the back end's loop looks for a partner, and sees
// the partner once paired. Nothing is pushed: the status is polled.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, Input, resolveAvatarUrl } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { buddyFinderApi } from '../areaCalls';
import { buddyEntryFromRow, buddyStatusFromAnswer, phaseOf, secondsSince, type BuddyEntry, type BuddyPartner } from './logic';

// Examples of what the fields take (a game's id, a language code), the same in every language.
const EXAMPLE_GAME = 'cs2';
const EXAMPLE_LANGUAGE = 'fr';

export const WAITING_POLL_MS = 2000;
export const MATCHED_POLL_MS = 10000;

export function BuddyFinderDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [game, setGame] = useState('');
  const [language, setLanguage] = useState('');
  const [entry, setEntry] = useState<BuddyEntry | null>(null);
  const [partner, setPartner] = useState<BuddyPartner | null>(null);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState(false);
  const sending = useRef(false);
  const phase = phaseOf(entry);
  const waiting = useRef(false);
  waiting.current = open && phase === 'waiting';
  // Leaving the screen while waiting leaves the queue, as closing the dialog does.
  useEffect(
    () => () => {
      if (waiting.current) buddyFinderApi.leave().catch(() => undefined);
    },
    [],
  );

  const refresh = useCallback(async () => {
    const status = buddyStatusFromAnswer(await buddyFinderApi.status());
    setEntry(status?.entry ?? null);
    setPartner(status?.partner ?? null);
  }, []);

  // Opening shows the entry the player may already have.
  useEffect(() => {
    if (!open) return;
    refresh().catch((e) => console.warn('[buddy-finder] status:', e));
  }, [open, refresh]);
  usePolling(refresh, phase === 'matched' ? MATCHED_POLL_MS : WAITING_POLL_MS, open && phase !== 'idle');
  useEffect(() => {
    if (!open || phase !== 'waiting') return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [open, phase]);

  // Two clicks in a row send one request.
  const run = async (title: string, step: () => Promise<void>) => {
    if (sending.current) return;
    sending.current = true;
    setBusy(true);
    try {
      await step();
    } catch (e) {
      showToast({ variant: 'danger', title, description: errorText(e) });
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };
  const start = () =>
    run(t('discover.buddy.joinFailed', 'Recherche impossible'), async () => {
      const answer = await buddyFinderApi.join(game.trim() || null, language.trim() || null);
      setEntry(buddyEntryFromRow(answer));
      setPartner(null);
      setStartedAt(Date.now());
      setNow(Date.now());
    });
  const cancel = () =>
    run(t('discover.buddy.leaveFailed', 'Annulation impossible'), async () => {
      await buddyFinderApi.leave();
      await refresh();
    });
  const end = () =>
    run(t('discover.buddy.endFailed', 'Impossible de terminer'), async () => {
      await buddyFinderApi.end();
      await refresh();
    });
  const close = () => {
    if (phase === 'waiting') {
      buddyFinderApi.leave().catch(() => undefined);
      setEntry(null);
    }
    onClose();
  };

  const elapsed = (entry && secondsSince(entry.joinedAt, now)) ?? (startedAt ? Math.max(0, Math.floor((now - startedAt) / 1000)) : 0);
  const languageText = entry?.language ?? t('discover.buddy.anyLanguage', 'toutes langues');

  return (
    <Dialog open={open} onClose={close} title={t('discover.buddy.title', 'Trouver un partenaire')} size="sm">
      <div className="qzn-buddy" data-testid="buddy-finder" data-phase={phase}>
        {phase === 'idle' && (
          <>
            <p>{t('discover.buddy.intro', 'Trouve un joueur ou une joueuse pour jouer ou discuter, par jeu et par langue.')}</p>
            <Input label={t('discover.buddy.game', 'Jeu (facultatif)')} placeholder={EXAMPLE_GAME} value={game} onChange={(e) => setGame(e.target.value)} data-testid="buddy-game" />
            <Input label={t('discover.buddy.language', 'Langue (facultatif)')} placeholder={EXAMPLE_LANGUAGE} value={language} onChange={(e) => setLanguage(e.target.value)} data-testid="buddy-language" />
            <Button onClick={start} loading={busy} disabled={busy} data-testid="buddy-start">
              {t('discover.buddy.start', 'Lancer la recherche')}
            </Button>
          </>
        )}
        {phase === 'waiting' && entry && (
          <>
            <p className="qzn-buddy-wait" data-testid="buddy-waiting">
              {t('discover.buddy.waiting', "Recherche d'un partenaire…")} <span data-testid="buddy-elapsed">{t('discover.buddy.elapsed', '{{n}} s', { n: elapsed })}</span>
            </p>
            <small>
              {entry.gameSlug ?? t('discover.buddy.anyGame', "n'importe quel jeu")} · {languageText}
            </small>
            <Button variant="secondary" onClick={cancel} disabled={busy} data-testid="buddy-cancel">
              {t('discover.buddy.cancel', 'Annuler')}
            </Button>
          </>
        )}
        {phase === 'matched' && entry && (
          <>
            <p className="qzn-buddy-found">{t('discover.buddy.found', '✨ Partenaire trouvé')}</p>
            <div className="qzn-buddy-partner" data-testid="buddy-partner">
              <Avatar src={resolveAvatarUrl(partner?.avatarUrl ?? null) ?? undefined} name={partner?.pseudo ?? '?'} size="lg" />
              <strong>{partner?.pseudo ?? '…'}</strong>
            </div>
            <small>
              {entry.gameSlug ?? t('discover.buddy.freeGame', 'jeu libre')} · {languageText}
            </small>
            <Button variant="danger" onClick={end} disabled={busy} data-testid="buddy-end">
              {t('discover.buddy.end', 'Terminer')}
            </Button>
          </>
        )}
      </div>
    </Dialog>
  );
}
