import { create } from 'zustand';
import { storedSessionApi, type StoredSession } from '../auth/api';
import { CommandFailure, errorText, settleSessionCalls } from '../bridge';
import { switchAccount } from './accountScope';

export interface Session {
  token: string;
  userId: string;
  displayName: string;
  nickname: string;
  tier: string;
  trustScore: number;
}

export type AuthStatus = 'idle' | 'hydrating' | 'connected' | 'disconnected';
/** What a client that started anew holds of the page's session: the same
 *  one, another one it restored, none, or nothing known yet (it does not
 *  answer). */
export type SessionCheck = 'kept' | 'replaced' | 'lost' | 'unreachable';
export interface AuthUser { id: string; displayName: string; nickname: string }

interface AuthState {
  token: string | null;
  user: AuthUser | null;
  status: AuthStatus;
  hydrated: boolean;
  error: string | null;
  actions: {
    hydrate(): Promise<void>;
    /** Answers whether the keyring keeps the session for the next launch. */
    signIn(session: Session): Promise<boolean>;
    /** Answers whether the stored session could be removed too. */
    signOut(): Promise<boolean>;
    /** Asks a client that started anew which session it restored: the page
     *  carries on with it, or is signed out when there is none. */
    confirmSession(): Promise<SessionCheck>;
    setStatus(s: AuthStatus): void;
    setError(e: string | null): void;
    reset(): void;
  };
}

/** The stored record (snake_case, as the back end keeps it) to the session:
 *  none without a token, a blank nickname reads as the display name and an
 *  unknown tier as "normal". */
export function sessionFromStored(raw: StoredSession): Session | null {
  if (!raw.token) return null;
  return {
    token: raw.token,
    userId: raw.user_id,
    displayName: raw.display_name,
    nickname: raw.nickname.trim() || raw.display_name,
    tier: ['owner', 'official', 'contributor'].includes(raw.tier) ? raw.tier : 'normal',
    trustScore: raw.trust_score,
  };
}

export function storedFromSession(s: Session): StoredSession {
  return { token: s.token, user_id: s.userId, display_name: s.displayName, nickname: s.nickname, tier: s.tier, trust_score: s.trustScore };
}

const userOf = (s: Session): AuthUser => ({ id: s.userId, displayName: s.displayName, nickname: s.nickname || s.displayName });

// Areas that derive state from a session (the accounts' tier and trust) hear
// of each session opened, before the screens see it connected. An area whose
// module loads while a session is open (with the signed-in screens' chunk)
// hears of that session at once.
const openedListeners = new Set<(session: Session) => void>();
let openSession: Session | null = null;
export function onSessionOpened(listener: (session: Session) => void): () => void {
  openedListeners.add(listener);
  if (openSession) listener(openSession);
  return () => openedListeners.delete(listener);
}
const announce = (session: Session) => {
  // The account's own local data replaces the previous account's first.
  switchAccount(session.userId);
  openSession = session;
  for (const listener of [...openedListeners]) listener(session);
};
const closeSession = () => {
  openSession = null;
  switchAccount(null);
};


/** How long signing out waits for the calls still on their way. */
const SIGN_OUT_SETTLE_MS = 3000;

const defaults = { token: null, user: null, status: 'idle' as AuthStatus, hydrated: false, error: null };

export const useAuthStore = create<AuthState>()((set, get) => ({
  ...defaults,
  actions: {
    hydrate: async () => {
      set({ status: 'hydrating' });
      try {
        const raw = await storedSessionApi.load();
        const session = raw ? sessionFromStored(raw) : null;
        if (session) {
          announce(session);
          set({ status: 'connected', token: session.token, user: userOf(session), hydrated: true, error: null });
        } else {
          set({ status: 'disconnected', hydrated: true });
        }
      } catch (e) {
        // No keyring to read from is the same as no stored session.
        console.warn('[auth] no stored session restored:', errorText(e));
        set({ status: 'disconnected', error: errorText(e), hydrated: true });
      }
    },
    signIn: async (session) => {
      // The sign-in itself succeeded: a keyring that cannot keep the session
      // only means it lasts for this run (the caller tells the user).
      let remembered = true;
      try {
        await storedSessionApi.save({ ...storedFromSession(session) });
      } catch (e) {
        remembered = false;
        console.warn('[auth] the session is not remembered:', errorText(e));
      }
      announce(session);
      set({ token: session.token, user: userOf(session), status: 'connected', error: null });
      return remembered;
    },
    signOut: async () => {
      let forgotten = true;
      // What the user did just before signing out still reaches the back end
      // under the session it was made with.
      await settleSessionCalls(SIGN_OUT_SETTLE_MS);
      try {
        await storedSessionApi.clear();
      } catch (e) {
        forgotten = false;
        console.warn('[auth] the stored session could not be removed:', errorText(e));
      } finally {
        closeSession();
        set({ ...defaults, hydrated: true, status: 'disconnected' });
      }
      return forgotten;
    },
    confirmSession: async () => {
      const held = get().token;
      if (!held) return 'kept';
      let raw: StoredSession | null = null;
      try {
        raw = await storedSessionApi.load();
      } catch (e) {
        if (e instanceof CommandFailure && e.unreachable) return 'unreachable';
        // The keyring cannot be read: the client restored nothing.
        console.warn('[auth] no stored session restored:', errorText(e));
      }
      // Signed out or in meanwhile: the user's own choice stands.
      if (get().token !== held) return 'kept';
      const session = raw ? sessionFromStored(raw) : null;
      if (session?.token === held) return 'kept';
      if (session) {
        announce(session);
        set({ token: session.token, user: userOf(session), status: 'connected', error: null });
        return 'replaced';
      }
      // The keyring keeps what it has for the next launch: only the page ends
      // the session it can no longer use.
      closeSession();
      set({ ...defaults, hydrated: true, status: 'disconnected' });
      return 'lost';
    },
    setStatus: (status) => set({ status }),
    setError: (error) => set({ error }),
    reset: () => {
      openSession = null;
      set({ ...defaults });
    },
  },
}));
