// What the client keeps for one account (status, profile cache, trust,
// emoticons, queued frames…) lives under keys that carry the account's id,
// and the stores holding it start again from their defaults whenever the
// signed-in account changes; the next account on the same computer never
// sees the previous one's data. Device choices (language, palette, window,
// tutorial) stay under their plain keys.
import type { StateStorage } from 'zustand/middleware';

let account: string | null = null;

/** The signed-in account whose data the scoped stores hold, or null. */
export const currentAccount = () => account;

/** The local-storage key of `name` for one account. */
export const accountKey = (name: string, id: string) => `${name}@${id}`;

/** Local storage of the current account: without one nothing is read and
 *  writes are dropped. */
export const accountStorage: StateStorage = {
  getItem: (name) => (account ? safeGet(accountKey(name, account)) : null),
  setItem: (name, value) => {
    if (account) safeSet(accountKey(name, account), value);
  },
  removeItem: (name) => {
    if (account) safeRemove(accountKey(name, account));
  },
};

function safeGet(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}
function safeSet(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* kept in memory for this page */
  }
}
function safeRemove(key: string) {
  try {
    localStorage.removeItem(key);
  } catch {
    /* nothing to remove */
  }
}

/** Reads and writes one plain value of the current account. */
export const accountItem = {
  get: (name: string) => accountStorage.getItem(name) as string | null,
  set: (name: string, value: string) => void accountStorage.setItem(name, value),
};

/** Earlier versions kept these keys for whoever was signed in; their owner is
 *  unknown, so they go. */
export function dropUnscopedCopy(name: string) {
  safeRemove(name);
}

interface ScopedStore {
  getInitialState(): unknown;
  setState(state: never, replace: true): void;
  persist?: { rehydrate(): Promise<void> | void };
}

const scopedStores = new Set<ScopedStore>();
type SwitchListener = (next: string | null, previous: string | null) => void;
const listeners = new Set<SwitchListener>();

/** A persisted store whose storage is `accountStorage`: it is emptied and read
 *  again from the new account's keys at each switch. */
export function keepPerAccount<T extends object>(store: T): T {
  scopedStores.add(store as unknown as ScopedStore);
  return store;
}

/** Work to do when the account changes (a store in memory starting afresh,
 *  a local cache emptied). */
export function onAccountSwitch(listener: SwitchListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Called by the auth store when a session opens (`id`) or closes (null). */
export function switchAccount(id: string | null) {
  const next = id && id.trim() ? id.trim() : null;
  if (next === account) return;
  const previous = account;
  // Writes are dropped while the stores go back to their defaults, so no
  // account's keys receive them; then each store reads the new account's.
  account = null;
  for (const store of scopedStores) store.setState(store.getInitialState() as never, true);
  account = next;
  if (next) for (const store of scopedStores) void store.persist?.rehydrate();
  for (const listener of [...listeners]) {
    try {
      listener(next, previous);
    } catch (e) {
      console.error('[account] switch listener', e);
    }
  }
}
