// Persisted stores write JSON {state, version} into local storage under their
// key, synchronously, and rehydrate when first imported.
import { createJSONStorage, type PersistOptions } from 'zustand/middleware';
import { accountStorage, dropUnscopedCopy } from './accountScope';

export function persisted<S, P = Partial<S>>(
  name: string,
  version: number,
  partialize: (s: S) => P,
  extra: Partial<PersistOptions<S, P>> = {},
): PersistOptions<S, P> {
  return {
    name,
    version,
    storage: createJSONStorage(() => localStorage),
    partialize,
    // Stored fields are merged over fresh defaults; actions always come from code.
    merge: (stored, current) => {
      const { actions: _ignored, ...fields } = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
      return { ...current, ...fields };
    },
    ...extra,
  };
}

/** The same, for a store that holds one account's data: it is written under
 *  the signed-in account's key, and the store passes through
 *  `keepPerAccount` so that it follows the account (./accountScope.ts). */
export function persistedForAccount<S, P = Partial<S>>(
  name: string,
  version: number,
  partialize: (s: S) => P,
  extra: Partial<PersistOptions<S, P>> = {},
): PersistOptions<S, P> {
  dropUnscopedCopy(name);
  return persisted(name, version, partialize, { storage: createJSONStorage(() => accountStorage), ...extra });
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : lo));
