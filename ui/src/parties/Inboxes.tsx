// The two inboxes above the party browser: invitations to parties and
// offers to become a party's host.
import { useCallback, useEffect, useState } from 'react';
import { Crown, Mail } from 'lucide-react';
import { errorText } from '../shell/bridge';
import { Button } from '../shell/kit';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';
import { partiesApi } from './api';
import { invitationsFromRows, offerFromRow, type Invitation, type TransferOffer } from './logic';

/** Offers have no watcher of their own: the browser asks again every 10 s. */
const OFFERS_MS = 10_000;

export function PartyInboxes({ reloadKey, active, onOpen }: { reloadKey: number; active: boolean; onOpen: (partyId: number) => void }) {
  const [invites, setInvites] = useState<Invitation[]>([]);
  const [offers, setOffers] = useState<TransferOffer[]>([]);
  const [busy, setBusy] = useState(false);
  const loadInvites = useCallback(() => partiesApi.inviteInbox().then((r) => setInvites(invitationsFromRows(r)), () => undefined), []);
  const loadOffers = useCallback(
    () => partiesApi.transferInbox().then((r) => setOffers(Array.isArray(r) ? r.map((o) => offerFromRow(o)).filter((o) => o.id > 0) : []), () => undefined),
    [],
  );
  useEffect(() => {
    void loadInvites();
    void loadOffers();
  }, [reloadKey, loadInvites, loadOffers]);
  usePolling(loadOffers, OFFERS_MS, active);

  const respondInvite = async (inv: Invitation, accept: boolean) => {
    setBusy(true);
    try {
      await partiesApi.inviteRespond(inv.id, accept);
      setInvites((list) => list.filter((i) => i.id !== inv.id));
      if (accept) {
        showToast({ variant: 'success', title: `Invitation acceptée — ${inv.partyTitle}` });
        onOpen(inv.partyId);
      } else showToast({ title: 'Invitation refusée' });
    } catch (e) {
      showToast({ variant: 'danger', title: 'Action refusée', description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const respondOffer = async (offer: TransferOffer, accept: boolean) => {
    setBusy(true);
    try {
      await partiesApi.transferRespond(offer.id, accept);
      setOffers((list) => list.filter((o) => o.id !== offer.id));
      if (accept) {
        showToast({ variant: 'success', title: `Tu es maintenant host de « ${offer.partyTitle} »` });
        onOpen(offer.partyId);
      } else showToast({ title: 'Transfert refusé' });
    } catch (e) {
      showToast({ variant: 'danger', title: 'Action refusée', description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };

  if (!invites.length && !offers.length) return null;
  return (
    <div className="qzn-party-inboxes">
      {invites.length > 0 && (
        <ul className="qzn-party-inbox" data-testid="party-invite-inbox" aria-label="Invitations">
          {invites.map((inv) => (
            <li key={inv.id} data-invitation-id={inv.id}>
              <Mail size={14} />
              <span><b>{inv.partyTitle || 'Partie'}</b> <small>par {inv.fromPseudo}</small> {inv.partyCode && <code>{inv.partyCode}</code>}</span>
              <Button size="sm" disabled={busy} onClick={() => respondInvite(inv, true)}>Accepter</Button>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => respondInvite(inv, false)}>Refuser</Button>
            </li>
          ))}
        </ul>
      )}
      {offers.length > 0 && (
        <ul className="qzn-party-inbox" data-testid="party-transfer-inbox" aria-label="Transferts de host">
          {offers.map((o) => (
            <li key={o.id} data-offer-id={o.id}>
              <Crown size={14} />
              <span><b>{o.fromPseudo}</b> te propose de devenir host de « {o.partyTitle} »</span>
              <Button size="sm" disabled={busy} onClick={() => respondOffer(o, true)}>Accepter</Button>
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => respondOffer(o, false)}>Refuser</Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
