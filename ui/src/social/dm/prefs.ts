// What the options menu of a conversation changes on this device only
// (muted and hidden conversations), and the history of winks played.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';

export interface WinkEntry { presetId: string; at: number }
const KEEP_WINKS = 10;

interface DmPrefsState {
  muted: string[];
  hidden: string[];
  winksSent: WinkEntry[];
  winksReceived: WinkEntry[];
  actions: {
    mute(peerId: string): void;
    hide(peerId: string): void;
    /** A conversation that writes again comes back to the list. */
    unhide(peerId: string): void;
    addWink(presetId: string, direction: 'sent' | 'received'): void;
  };
}

const add = (list: string[], id: string) => (list.includes(id) ? list : [...list, id]);

export const useDmPrefsStore = keepPerAccount(create<DmPrefsState>()(
  persist(
    (set) => ({
      muted: [],
      hidden: [],
      winksSent: [],
      winksReceived: [],
      actions: {
        mute: (peerId) => set((s) => ({ muted: add(s.muted, peerId) })),
        hide: (peerId) => set((s) => ({ hidden: add(s.hidden, peerId) })),
        unhide: (peerId) => set((s) => ({ hidden: s.hidden.filter((id) => id !== peerId) })),
        addWink: (presetId, direction) =>
          set((s) => {
            const entry = { presetId, at: Date.now() };
            return direction === 'sent'
              ? { winksSent: [entry, ...s.winksSent].slice(0, KEEP_WINKS) }
              : { winksReceived: [entry, ...s.winksReceived].slice(0, KEEP_WINKS) };
          }),
      },
    }),
    persistedForAccount<DmPrefsState, Omit<DmPrefsState, 'actions'>>('qu3nzo:dm-prefs', 1, ({ muted, hidden, winksSent, winksReceived }) => ({ muted, hidden, winksSent, winksReceived })),
  ),
));

export const isMuted = (peerId: string) => useDmPrefsStore.getState().muted.includes(peerId);
export const isHidden = (peerId: string) => useDmPrefsStore.getState().hidden.includes(peerId);
