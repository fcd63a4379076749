// The app-wide watcher of party invitations, mounted once by the layout:
// at start and every 5 s it reads the inbox and announces each invitation
// neither seen nor ignored as a toast that stays until answered.
import { useEffect } from 'react';
import { errorText } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { showToast } from '../shell/toasts';
import { partiesApi } from './api';
import { addId, IGNORED_KEY, invitationsOf, takeFresh, type Invitation } from './logic';

const INBOX_MS = 5_000;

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
    const tick = async () => {
      if (running || stopped) return;
      running = true;
      try {
        const list = invitationsOf(await partiesApi.inviteInbox());
        if (!stopped) for (const inv of takeFresh(list, sessionStore())) announce(inv);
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
    };
  }, [token]);
  return null;
}

export default PartyInviteWatcher;

function announce(inv: Invitation) {
  showToast({
    title: tr('parties.inviteTitle', 'Invitation à « {{title}} »', { title: inv.partyTitle }),
    description: tr('parties.inviteBody', "{{pseudo}} t'invite à rejoindre cette partie.", { pseudo: inv.fromPseudo }),
    durationMs: 0,
    actions: [
      {
        label: tr('parties.accept', 'Accepter'),
        onClick: () => {
          partiesApi.inviteRespond(inv.id, true).then(
            () => {
              showToast({ variant: 'success', title: tr('parties.inviteAccepted', 'Invitation acceptée'), durationMs: 1500 });
              useNavigationStore.getState().actions.requestOpenParty(String(inv.partyId));
            },
            (e: unknown) => showToast({ variant: 'danger', title: tr('parties.failed', 'Échec'), description: errorText(e), durationMs: 2400, userError: true }),
          );
        },
      },
      { label: tr('parties.refuse', 'Refuser'), onClick: () => void partiesApi.inviteRespond(inv.id, false).catch(() => undefined) },
      { label: tr('parties.ignore', 'Ignorer'), onClick: () => addId(IGNORED_KEY, inv.id, sessionStore()) },
    ],
  });
}
