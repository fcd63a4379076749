// The gems wallet dialog and its header button: the balance, a tip form and
// the recent history. The dialog's tip is local: no command sends gems to a
// typed name, so it says so, and the next load from the server brings the
// real balance back. Tips on a live stream go through the stream's own
// dialog, which moves gems on the server.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Gem, Wallet } from 'lucide-react';
import { sessionToken } from '../../shell/bridge/calls';
import { Button, CharacterCounter, Dialog, Input } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { defaultTipAmount, KIND_SIGN, txNoteText, useGemsWalletStore, walletActions, type WalletTx, type WalletTxKind } from './store';
import './wallet.css';
import { formatDateTime } from '../../shell/i18n/time';
import { tipSent } from './tips';

export const WALLET_PRESETS = [5, 25, 100, 500] as const;
export const WALLET_NOTE_MAX = 80;
export const HISTORY_SIZE = 20;

const KIND_LABELS: Record<WalletTxKind, string> = {
  starter: 'Bienvenue',
  daily: 'Bonus quotidien',
  tip_in: 'Tip reçu',
  tip_out: 'Tip envoyé',
  refund: 'Remboursement',
  spend: 'Dépense',
};

/** The header button: the balance, opening the wallet. It also starts the
 *  wallet for the signed-in account and loads it from the server. */
export function WalletButton() {
  const { t } = useTranslation();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const balance = useGemsWalletStore((s) => s.balance);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!userId) return;
    walletActions().initOnAppStart();
    void walletActions().hydrateFromBackend(sessionToken());
  }, [userId]);
  return (
    <>
      <button type="button" className="qzn-icon-btn qzn-wallet-btn" aria-label={t('market.wallet.open', 'Portefeuille : {{n}} gems', { n: balance })} title={t('market.wallet.open', 'Portefeuille : {{n}} gems', { n: balance })} onClick={() => setOpen(true)} data-testid="wallet-open">
        <Wallet size={16} />
        {userId && <span className="qzn-wallet-count" data-testid="wallet-count">{balance}</span>}
      </button>
      {open && <WalletDialog onClose={() => setOpen(false)} />}
    </>
  );
}

export function WalletDialog({ onClose }: { onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const balance = useGemsWalletStore((s) => s.balance);
  const transactions = useGemsWalletStore((s) => s.transactions);
  const [recipient, setRecipient] = useState('');
  // Until the user types, the amount follows the balance as it loads.
  const [typedAmount, setAmountText] = useState<string | null>(null);
  const [note, setNote] = useState('');
  useEffect(() => void walletActions().hydrateFromBackend(sessionToken()), []);
  const amountText = typedAmount ?? String(defaultTipAmount(balance, WALLET_PRESETS) ?? '');

  const amount = /^\s*\d+\s*$/.test(amountText) ? Number(amountText.trim()) : Number.NaN;
  const valid = Number.isInteger(amount) && amount > 0;
  const enough = valid && amount <= balance;
  const kindLabel = (k: WalletTxKind) => t(`market.wallet.kinds.${k}`, KIND_LABELS[k]);

  const send = () => {
    const to = recipient.trim();
    const fail = (why: string) => showToast({ variant: 'danger', title: t('market.wallet.tipFailed', 'Tip impossible'), description: why, userError: true });
    if (!to) return fail(t('market.wallet.checkRecipient', 'Vérifie le destinataire.'));
    if (!enough || Array.from(note).length > WALLET_NOTE_MAX) return fail(t('market.wallet.short', 'Solde insuffisant.'));
    const tx = walletActions().sendTip(to, amount, note);
    if (!tx) return fail(t('market.wallet.short', 'Solde insuffisant.'));
    tipSent({ user: t('market.wallet.me', 'toi'), amount, message: note.trim() || t('market.wallet.tipTo', 'Tip à {{to}}', { to }) });
    showToast({
      variant: 'success',
      title: t('market.wallet.sent', '{{amount}} 💎 envoyés', { amount }),
      description: `${t('market.wallet.sentTo', 'À {{to}}', { to })} · ${t('market.wallet.localOnly', "Tip local : aucun gem n'a été envoyé.")}`,
    });
    setNote('');
  };

  return (
    <Dialog open onClose={onClose} size="md" title={t('market.wallet.title', 'Wallet · gems communautaires')} description={t('market.wallet.subtitle', 'Jetons internes non-monétaires gagnés via tes actions (quêtes, contributions). Aucun achat, aucune valeur fiat.')}>
      <div className="qzn-wallet" data-testid="wallet-dialog">
        <div className="qzn-wallet-balance">
          <span>{t('market.wallet.available', 'Solde disponible')}</span>
          <strong data-testid="wallet-balance"><Gem size={18} /> {balance}</strong>
          <small>{t('market.wallet.earn', 'Gagne des gems')} · {t('market.wallet.earnHow', 'en validant des quêtes')}</small>
        </div>
        <form className="qzn-wallet-tip" onSubmit={(e) => { e.preventDefault(); send(); }}>
          <Input label={t('market.wallet.recipient', 'Destinataire')} value={recipient} onChange={(e) => setRecipient(e.target.value)} data-testid="wallet-recipient" />
          <div className="qzn-wallet-presets" role="group" aria-label={t('market.wallet.presets', 'Montants rapides')}>
            {WALLET_PRESETS.map((p) => (
              <button key={p} type="button" disabled={p > balance} className={amount === p ? 'active' : ''} aria-pressed={amount === p} onClick={() => setAmountText(String(p))} data-testid={`wallet-preset-${p}`}>
                {p}
              </button>
            ))}
          </div>
          <Input label={t('market.wallet.amount', 'Montant')} inputMode="numeric" value={amountText} onChange={(e) => setAmountText(e.target.value)} data-testid="wallet-amount" />
          <Input label={t('market.wallet.note', 'Note')} value={note} maxLength={WALLET_NOTE_MAX} onChange={(e) => setNote(e.target.value)} trailing={<CharacterCounter value={note} max={WALLET_NOTE_MAX} />} data-testid="wallet-note" />
          <p className={`qzn-wallet-after${valid && !enough ? ' short' : ''}`} data-testid="wallet-after">
            {valid && !enough ? t('market.wallet.shortBy', 'Solde insuffisant ({{n}} dispo)', { n: balance }) : valid ? t('market.wallet.after', 'Après envoi : {{n}} gems', { n: balance - amount }) : ''}
          </p>
          <Button type="submit" leftIcon={<Gem size={14} />} disabled={!enough} data-testid="wallet-send">{t('market.wallet.send', 'Envoyer le tip')}</Button>
        </form>
        <h3>{t('market.wallet.history', 'Historique')}</h3>
        {transactions.length === 0 && <p className="qzn-wallet-empty">{t('market.wallet.noHistory', 'Aucune transaction pour le moment.')}</p>}
        <ul className="qzn-wallet-history">
          {transactions.slice(0, HISTORY_SIZE).map((tx) => (
            <HistoryRow key={tx.id} tx={tx} label={kindLabel(tx.kind)} lang={i18n.language} />
          ))}
        </ul>
      </div>
    </Dialog>
  );
}

function HistoryRow({ tx, label, lang }: { tx: WalletTx; label: string; lang: string }) {
  const sign = KIND_SIGN[tx.kind];
  const note = txNoteText(tx);
  return (
    <li data-testid="wallet-tx" data-kind={tx.kind}>
      <span className={`qzn-wallet-amount ${sign === '−' ? 'out' : 'in'}`}>{sign === '±' ? '±' : sign}{tx.amount}</span>
      <span className="qzn-wallet-tx-text">
        <strong>{label}{tx.counterparty ? ` · ${tx.counterparty}` : ''}</strong>
        {note && <small>{note}</small>}
      </span>
      <small>{formatDateTime(tx.ts, { dateStyle: 'short', timeStyle: 'short' }, lang)}</small>
    </li>
  );
}
