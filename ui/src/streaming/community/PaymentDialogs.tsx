// Paying a creator in money: a donation, or a monthly channel subscription.
// Both open the payment service's checkout page in the browser; the buttons
// that lead here show only for a creator whose payouts are ready.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ExternalLink } from 'lucide-react';
import { formatNumber } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { errorText } from '../../shell/bridge';
import { sessionToken } from '../../shell/bridge/calls';
import { Button, Dialog, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { CHANNEL_TIERS, payments } from '../../market';
import './community.css';

export const DONATION_PRESETS = [2, 5, 10, 20] as const;

/** Euros in the interface language's format ("5,99 €" in French). */
export const euros = (cents: number) => formatNumber(cents / 100, { style: 'currency', currency: 'EUR' });

/** The donation typed in euros as cents, or null when it is not 1..5000 €. */
export function donationCents(text: string): number | null {
  const s = text.trim().replace(',', '.');
  if (!/^\d+(\.\d{1,2})?$/.test(s)) return null;
  const cents = Math.round(Number(s) * 100);
  return cents >= 100 && cents <= 500_000 ? cents : null;
}

/** Whether the creator can be paid; false until the service says so (and
 *  when no payment service is configured). */
export function useCreatorReady(userId: number | string | null | undefined): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    setReady(false);
    if (userId === null || userId === undefined || userId === '') return;
    let alive = true;
    payments.creatorReady(userId).then(
      (r) => alive && setReady(r === true),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [userId]);
  return ready;
}

const opened = () => showToast({ variant: 'success', title: tr('streaming.community.pay.opened', 'Page de paiement ouverte') });

export interface CreatorDialogProps {
  streamerUserId: number | string;
  streamerName: string;
  onClose: () => void;
}

export function DonationDialog({ streamerUserId, streamerName, onClose }: CreatorDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState('5');
  const [busy, setBusy] = useState(false);
  const cents = donationCents(text);
  const error = text.trim() && cents === null ? t('streaming.community.pay.badAmount', 'Montant invalide (1 € min, 5000 € max).') : null;
  const donate = async () => {
    if (cents === null || busy) return;
    setBusy(true);
    try {
      await payments.donate(sessionToken(), { creatorId: streamerUserId, creatorName: streamerName, amountCents: cents });
      opened();
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.pay.donateFailed', 'Don impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open
      onClose={onClose}
      size="sm"
      title={t('streaming.community.pay.donateTitle', 'Faire un don à {{name}}', { name: streamerName })}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
          <Button rightIcon={<ExternalLink size={14} />} onClick={() => void donate()} disabled={cents === null} loading={busy} data-testid="donation-send">
            {cents === null ? t('streaming.community.pay.donate', 'Donner') : t('streaming.community.pay.donateAmount', 'Donner {{amount}}', { amount: euros(cents) })}
          </Button>
        </>
      }
    >
      <div className="qzn-gems-dialog" data-testid="donation-dialog">
        <div className="qzn-gems-presets" role="group" aria-label={t('streaming.community.gems.presets', 'Montants rapides')}>
          {DONATION_PRESETS.map((p) => (
            <button key={p} type="button" className={cents === p * 100 ? 'active' : ''} aria-pressed={cents === p * 100} onClick={() => setText(String(p))}>
              {euros(p * 100)}
            </button>
          ))}
        </div>
        <Input label={t('streaming.community.pay.amount', 'Montant (€)')} inputMode="decimal" value={text} onChange={(e) => setText(e.target.value)} error={error} data-testid="donation-amount" />
      </div>
    </Dialog>
  );
}

export function SubscribeDialog({ streamerUserId, streamerName, onClose }: CreatorDialogProps) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState<number | null>(null);
  const subscribe = async (tier: number) => {
    if (busy !== null) return;
    setBusy(tier);
    try {
      await payments.subscribeChannel(sessionToken(), streamerUserId, tier, streamerName);
      opened();
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.pay.subscribeFailed', 'Abonnement impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(null);
    }
  };
  return (
    <Dialog open onClose={onClose} size="sm" title={t('streaming.community.pay.subscribeTitle', "S'abonner à {{name}}", { name: streamerName })}>
      <ul className="qzn-sub-tiers" data-testid="subscribe-dialog">
        {CHANNEL_TIERS.map((tier) => (
          <li key={tier.tier}>
            <span>
              <strong>{tier.label}</strong>
              <small>{t('streaming.community.pay.perMonth', '{{price}} / mois', { price: euros(tier.cents) })}</small>
            </span>
            <Button size="sm" rightIcon={<ExternalLink size={14} />} loading={busy === tier.tier} disabled={busy !== null} onClick={() => void subscribe(tier.tier)} data-testid={`subscribe-tier-${tier.tier}`}>
              {t('streaming.community.pay.subscribe', "S'abonner")}
            </Button>
          </li>
        ))}
      </ul>
    </Dialog>
  );
}
