// Persisted stores write JSON {state, version} into local storage under their
// key, synchronously, and rehydrate when first imported.
import { createJSONStorage, type PersistOptions } from 'zustand/middleware';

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

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : lo));
