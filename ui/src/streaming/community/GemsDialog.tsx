// Gems on a live stream: a viewer's tip to the streamer, or an award from the
// streamer (or one of their active moderators) to a viewer. The gems move on
// the server; each attempt carries its own client id, so a repeated request
// of one attempt moves them once.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Gem } from 'lucide-react';
import { tr } from '../../shell/i18n/tr';
import { errorText } from '../../shell/bridge';
import { sessionToken } from '../../shell/bridge/calls';
import { Button, CharacterCounter, Dialog, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { defaultTipAmount, useGemsWalletStore, walletActions } from '../../market';
import { localId } from '../recorder/logic';
import { MAX_GEM_TRANSFER, MIN_GEM_TRANSFER } from '../../generated/streaming.records';
import { streamGems } from './api';
import './community.css';

export const GEM_PRESETS = [5, 25, 100, 500] as const;
export const GEM_MAX = MAX_GEM_TRANSFER;
export const GEM_NOTE_MAX = 240;

/** The amount typed, or NaN when it is not a whole number. */
export const parseGemAmount = (text: string) => (/^\s*\d+\s*$/.test(text) ? Number(text.trim()) : Number.NaN);

/** Why an amount cannot be sent, or null. */
export function gemAmountError(amount: number, balance: number): string | null {
  if (!Number.isInteger(amount) || amount < MIN_GEM_TRANSFER || amount > GEM_MAX) return tr('streaming.community.gems.badAmount', 'Montant invalide (1–100 000).');
  if (amount > balance) return tr('streaming.community.gems.short', 'Solde insuffisant. Il te manque {{n}} gems.', { n: amount - balance });
  return null;
}

/** A client id for one attempt (at most 40 characters, as the server takes). */
export const newClientId = (mode: 'tip' | 'award') => localId(mode, 8);

export interface GemsDialogProps {
  mode: 'tip' | 'award';
  streamerUserId: number | string;
  targetUserId?: number | string | null;
  targetName: string;
  streamId: string;
  onClose: () => void;
}

export function GemsDialog({ mode, streamerUserId, targetUserId, targetName, streamId, onClose }: GemsDialogProps) {
  const { t } = useTranslation();
  const balance = useGemsWalletStore((s) => s.balance);
  // Until the user types, the amount follows the balance as it loads.
  const [typedAmount, setAmountText] = useState<string | null>(null);
  const [note, setNote] = useState('');
  const [sending, setSending] = useState(false);
  // The balance the check uses is the server's.
  useEffect(() => void walletActions().hydrateFromBackend(sessionToken()), []);
  const amountText = typedAmount ?? String(defaultTipAmount(balance, GEM_PRESETS) ?? '');

  const amount = parseGemAmount(amountText);
  const error = amountText.trim() === '' ? null : gemAmountError(amount, balance);
  const noteLength = Array.from(note).length;
  const award = mode === 'award';
  const failTitle = award ? t('streaming.community.gems.awardFailed', 'Award impossible') : t('streaming.community.gems.tipFailed', 'Tip impossible');

  const send = async () => {
    const problem = gemAmountError(amount, balance);
    if (problem || noteLength > GEM_NOTE_MAX || sending) return;
    if (!sessionToken()) {
      showToast({ variant: 'danger', title: failTitle, description: t('common.sessionExpired', 'Session expirée, reconnecte-toi.'), userError: true });
      return;
    }
    setSending(true);
    const clientId = newClientId(mode);
    const text = note.trim() || null;
    try {
      const r = award
        ? await streamGems.award(Number(streamerUserId), Number(targetUserId), streamId, amount, text, clientId)
        : await streamGems.tip(Number(streamerUserId), streamId, amount, text, clientId);
      const to = r.to_pseudo || targetName;
      showToast({
        variant: 'success',
        title: award ? t('streaming.community.gems.awarded', '+{{amount}} gems offerts à {{to}}', { amount: r.amount, to }) : t('streaming.community.gems.tipped', '+{{amount}} gems à {{to}}', { amount: r.amount, to }),
        description: t('streaming.community.gems.newBalance', 'Nouveau solde : {{n}}', { n: r.from_balance }),
      });
      await walletActions().hydrateFromBackend(sessionToken());
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: failTitle, description: errorText(e), userError: true });
    } finally {
      setSending(false);
    }
  };

  const canSend = !error && amountText.trim() !== '' && noteLength <= GEM_NOTE_MAX && !sending && (!award || targetUserId != null);
  return (
    <Dialog
      open
      onClose={onClose}
      size="sm"
      title={award ? t('streaming.community.gems.awardTitle', 'Offrir des gems à {{name}}', { name: targetName }) : t('streaming.community.gems.tipTitle', 'Envoyer des gems à {{name}}', { name: targetName })}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
          <Button leftIcon={<Gem size={14} />} onClick={() => void send()} disabled={!canSend} loading={sending} data-testid="gems-send">
            {award ? t('streaming.community.gems.award', 'Offrir') : t('streaming.community.gems.tip', 'Envoyer')}
          </Button>
        </>
      }
    >
      <div className="qzn-gems-dialog" data-testid="gems-dialog" data-mode={mode}>
        <p className="qzn-gems-balance" data-testid="gems-balance">{t('streaming.community.gems.balance', 'Solde : {{n}} gems', { n: balance })}</p>
        <div className="qzn-gems-presets" role="group" aria-label={t('streaming.community.gems.presets', 'Montants rapides')}>
          {GEM_PRESETS.map((p) => (
            <button key={p} type="button" className={amount === p ? 'active' : ''} aria-pressed={amount === p} onClick={() => setAmountText(String(p))} data-testid={`gems-preset-${p}`}>
              {p}
            </button>
          ))}
        </div>
        <Input
          label={t('streaming.community.gems.amount', 'Montant')}
          inputMode="numeric"
          value={amountText}
          onChange={(e) => setAmountText(e.target.value)}
          error={error}
          data-testid="gems-amount"
        />
        <Input
          label={award ? t('streaming.community.gems.note', 'Note (optionnelle)') : t('streaming.community.gems.message', 'Message (optionnel)')}
          value={note}
          maxLength={GEM_NOTE_MAX}
          onChange={(e) => setNote(e.target.value)}
          trailing={<CharacterCounter value={note} max={GEM_NOTE_MAX} />}
          data-testid="gems-note"
        />
        {award && <p className="qzn-gems-hint">{t('streaming.community.gems.awardHint', 'Réservé au streamer et aux modérateurs actifs. Limite 30 awards/heure.')}</p>}
      </div>
    </Dialog>
  );
}
