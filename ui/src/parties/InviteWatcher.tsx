// The app-wide watcher of party invitations, mounted once by the layout:
// at start and every 10 s it reads the inbox and announces each invitation
// neither seen nor ignored as a toast that stays until answered, or until the
// invitation leaves the inbox or is answered in the browser.
import { useEffect } from 'react';
import { errorText } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { useToastStore } from '../shell/stores/toast';
import { showToast } from '../shell/toasts';
import { partiesApi } from './api';
import { isGoneInvitation, useSettledInvitations } from './invitations';
import { addId, IGNORED_KEY, invitationsOf, takeFresh, type Invitation } from './logic';

// An invitation waits for its answer: ten seconds to see it costs every open
// client half the reads of the shared database of five.
const INBOX_MS = 10_000;

function sessionStore(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function PartyInviteWatcher() {
  const token = useAuthStore((st) => st.token);
  useEffect(() => {
    if (!token) return;
    let stopped = false;
    let running = false;
    let listed = new Set<number>();
    // The toast that offers each announced invitation, withdrawn as soon as
    // the invitation is settled (a toast that another, still open, invitation
    // of the same words has taken over stays).
    const offers = new Map<number, string>();
    const withdraw = (settled: number[]) => {
      for (const id of settled) {
        const toast = offers.get(id);
        if (toast === undefined) continue;
        offers.delete(id);
        if (![...offers.values()].includes(toast)) useToastStore.getState().actions.removeToast(toast);
      }
    };
    const stopWithdrawing = useSettledInvitations.subscribe((st) => withdraw(st.ids));
    const tick = async () => {
      if (running || stopped) return;
      running = true;
      try {
        const list = invitationsOf(await partiesApi.inviteInbox());
        if (stopped) return;
        // An invitation that left the inbox is no longer offered.
        const now = new Set(list.map((i) => i.id));
        for (const id of listed) if (!now.has(id)) useSettledInvitations.getState().settle(id);
        listed = now;
        const settled = useSettledInvitations.getState().ids;
        for (const inv of takeFresh(list.filter((i) => !settled.includes(i.id)), sessionStore())) offers.set(inv.id, announce(inv));
      } catch {
        // The next tick asks again.
      } finally {
        running = false;
      }
    };
    void tick();
    const timer = setInterval(tick, INBOX_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
      stopWithdrawing();
    };
  }, [token]);
  return null;
}

export default PartyInviteWatcher;

/** The toast of one answer that failed: an invitation that is gone says so in
 *  the user's language, and is no longer offered. */
function refusal(inv: Invitation, e: unknown) {
  const gone = isGoneInvitation(e);
  if (gone) useSettledInvitations.getState().settle(inv.id);
  const description = gone ? tr('parties.inviteGone', "Cette partie n'existe plus : l'invitation a été retirée.") : errorText(e);
  showToast({ variant: 'danger', title: tr('parties.failed', 'Échec'), description, durationMs: 2400, userError: true });
}

function announce(inv: Invitation): string {
  const settle = () => useSettledInvitations.getState().settle(inv.id);
  return showToast({
    title: tr('parties.inviteTitle', 'Invitation à « {{title}} »', { title: inv.partyTitle }),
    description: tr('parties.inviteBody', "{{pseudo}} t'invite à rejoindre cette partie.", { pseudo: inv.fromPseudo }),
    durationMs: 0,
    actions: [
      {
        label: tr('parties.accept', 'Accepter'),
        onClick: () => {
          partiesApi.inviteRespond(inv.id, true).then(
            () => {
              settle();
              showToast({ variant: 'success', title: tr('parties.inviteAccepted', 'Invitation acceptée'), durationMs: 1500 });
              useNavigationStore.getState().actions.requestOpenParty(String(inv.partyId));
            },
            (e: unknown) => refusal(inv, e),
          );
        },
      },
      {
        label: tr('parties.refuse', 'Refuser'),
        onClick: () =>
          void partiesApi.inviteRespond(inv.id, false).then(settle, (e: unknown) => {
            if (isGoneInvitation(e)) settle();
          }),
      },
      { label: tr('parties.ignore', 'Ignorer'), onClick: () => addId(IGNORED_KEY, inv.id, sessionStore()) },
    ],
  });
}
