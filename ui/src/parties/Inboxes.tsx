// The two inboxes above the party browser: invitations to parties and
// offers to become a party's host.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Crown, Mail } from 'lucide-react';
import { errorText } from '../shell/bridge';
import { Button } from '../shell/kit';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';
import { partiesApi } from './api';
import { isGoneInvitation, useSettledInvitations } from './invitations';
import { invitationsOf, offerOf, type Invitation, type TransferOffer } from './logic';

/** Offers have no watcher of their own: the browser asks again every 10 s. */
const OFFERS_MS = 10_000;

export function PartyInboxes({ reloadKey, active, onOpen }: { reloadKey: number; active: boolean; onOpen: (partyId: number) => void }) {
  const [invites, setInvites] = useState<Invitation[]>([]);
  const [offers, setOffers] = useState<TransferOffer[]>([]);
  const [busy, setBusy] = useState(false);
  const { t } = useTranslation();
  const loadInvites = useCallback(() => partiesApi.inviteInbox().then((r) => setInvites(invitationsOf(r)), () => undefined), []);
  const loadOffers = useCallback(
    () => partiesApi.transferInbox().then((r) => setOffers(r.map(offerOf).filter((o) => o.id > 0)), () => undefined),
    [],
  );
  useEffect(() => {
    void loadInvites();
    void loadOffers();
  }, [reloadKey, loadInvites, loadOffers]);
  usePolling(loadOffers, OFFERS_MS, active);

  // An invitation answered or gone anywhere in the window is offered no more.
  const settled = useSettledInvitations((st) => st.ids);
  const settle = useSettledInvitations((st) => st.settle);
  const respondInvite = async (inv: Invitation, accept: boolean) => {
    setBusy(true);
    try {
      await partiesApi.inviteRespond(inv.id, accept);
      settle(inv.id);
      if (accept) {
        showToast({ variant: 'success', title: t('parties.inbox.accepted', 'Invitation acceptée — {{title}}', { title: inv.partyTitle }) });
        onOpen(inv.partyId);
      } else showToast({ title: t('parties.inbox.refused', 'Invitation refusée') });
    } catch (e) {
      const gone = isGoneInvitation(e);
      if (gone) settle(inv.id);
      const description = gone ? t('parties.inviteGone', "Cette partie n'existe plus : l'invitation a été retirée.") : errorText(e);
      showToast({ variant: 'danger', title: t('parties.inbox.actionRefused', 'Action refusée'), description, userError: true });
    } finally {
      setBusy(false);
    }
  };
  const offered = invites.filter((i) => !settled.includes(i.id));
  const respondOffer = async (offer: TransferOffer, accept: boolean) => {
    setBusy(true);
    try {
      await partiesApi.transferRespond(offer.id, accept);
      setOffers((list) => list.filter((o) => o.id !== offer.id));
      if (accept) {
        showToast({ variant: 'success', title: t('parties.inbox.nowHost', 'Tu es maintenant host de « {{title}} »', { title: offer.partyTitle }) });
        onOpen(offer.partyId);
      } else showToast({ title: t('parties.inbox.transferRefused', 'Transfert refusé') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('parties.inbox.actionRefused', 'Action refusée'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };

  if (!offered.length && !offers.length) return null;
  return (
    <div className="qzn-party-inboxes">
      {offered.length > 0 && (
        <ul className="qzn-party-inbox" data-testid="party-invite-inbox" aria-label={t('parties.inbox.invitations', 'Invitations')}>
          {offered.map((inv) => (
            <li key={inv.id} data-invitation-id={inv.id}>
              <Mail size={14} />
              <span><b>{inv.partyTitle || t('parties.screen.untitled', 'Partie')}</b> <small>{t('parties.inbox.by', 'par {{pseudo}}', { pseudo: inv.fromPseudo })}</small> {inv.partyCode && <code>{inv.partyCode}</code>}</span>
              <Button size="sm" disabled={busy} onClick={() => respondInvite(inv, true)}>{t('parties.accept', 'Accepter')}</Button>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => respondInvite(inv, false)}>{t('parties.refuse', 'Refuser')}</Button>
            </li>
          ))}
        </ul>
      )}
      {offers.length > 0 && (
        <ul className="qzn-party-inbox" data-testid="party-transfer-inbox" aria-label={t('parties.inbox.transfers', 'Transferts de host')}>
          {offers.map((o) => (
            <li key={o.id} data-offer-id={o.id}>
              <Crown size={14} />
              <span><b>{o.fromPseudo}</b> {t('parties.inbox.offer', 'te propose de devenir host de « {{title}} »', { title: o.partyTitle })}</span>
              <Button size="sm" disabled={busy} onClick={() => respondOffer(o, true)}>{t('parties.accept', 'Accepter')}</Button>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => respondOffer(o, false)}>{t('parties.refuse', 'Refuser')}</Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
