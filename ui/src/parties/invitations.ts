// The party invitations this window no longer offers: answered here, or gone
// from the inbox (answered elsewhere, cancelled, or deleted with their party).
// The watcher's toast and the browser's inbox both leave them out, so that an
// invitation has one outcome, wherever it is answered.
import { create } from 'zustand';
import { isRefusal } from '../shell/bridge';
import { onAccountSwitch } from '../shell/stores/accountScope';

interface SettledInvitations {
  ids: number[];
  settle(id: number): void;
  reset(): void;
}

export const useSettledInvitations = create<SettledInvitations>()((set, get) => ({
  ids: [],
  settle: (id) => {
    if (!get().ids.includes(id)) set({ ids: [...get().ids, id] });
  },
  reset: () => set({ ids: [] }),
}));

onAccountSwitch(() => useSettledInvitations.getState().reset());

// What the back end answers for an invitation deleted with its party, or
// whose party is missing.
export const isGoneInvitation = (e: unknown) => isRefusal(e, 'INVITATION_NOT_FOUND') || isRefusal(e, 'PARTY_NOT_FOUND');
