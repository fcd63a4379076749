// Family mode's options and the parental PIN that locks them. The PIN is kept
// as a hash; its failure count and lock end are kept too, so a restart
// neither forgets a failed attempt nor lifts a running lock.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './persist';
import { tr } from '../i18n/tr';

export type FamilyToggle = 'strictContent' | 'extendedWords' | 'hideUnverifiedMedia' | 'noRandomDM' | 'noNonOfficialStreams';
export const FAMILY_TOGGLES: { key: FamilyToggle; label: string }[] = [
  { key: 'strictContent', label: 'Filtre renforcé' },
  { key: 'extendedWords', label: 'Liste étendue de mots filtrés' },
  { key: 'hideUnverifiedMedia', label: 'Masquer médias non-vérifiés' },
  { key: 'noRandomDM', label: 'Pas de DM aléatoires' },
  { key: 'noNonOfficialStreams', label: 'Pas de streams non-officiels' },
];
const defaultToggles = (): Record<FamilyToggle, boolean> => ({ strictContent: true, extendedWords: true, hideUnverifiedMedia: true, noRandomDM: true, noNonOfficialStreams: true });

export const MAX_FAILURES = 5;
export const LOCK_MS = 60_000;
export const UNLOCK_MS = 5 * 60_000;
const PIN_SALT = 'qu3nzo-family-lock-1';

/** cyrb53, a small 53-bit string hash. */
export function cyrb53(str: string, seed = 0): number {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < str.length; i++) {
    const ch = str.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return 4294967296 * (2097151 & h2) + (h1 >>> 0);
}

export const hashPin = (pin: string) => cyrb53(`${PIN_SALT}:${pin}`).toString(36);
export const isPin = (pin: string) => /^\d{4}$/.test(pin);
/** What a PIN field keeps of a typed text: digits only, four at most. */
export const pinInput = (typed: string) => typed.replace(/\D/g, '').slice(0, 4);

export type PinCheck = 'ok' | 'bad' | 'locked';

interface FamilySafeState {
  toggles: Record<FamilyToggle, boolean>;
  pinHash: string | null;
  failedAttempts: number;
  lockedUntil: number;
  unlockedUntil: number;
  actions: {
    checkPin(pin: string, now?: number): PinCheck;
    /** Each answers the refusal text, or null when done. */
    setPin(pin: string, confirm: string): string | null;
    changePin(current: string, pin: string, confirm: string, now?: number): string | null;
    removePin(current: string, now?: number): string | null;
    unlock(pin: string, now?: number): PinCheck;
    /** Whether the options may be edited now: no PIN, or unlocked. */
    editable(now?: number): boolean;
    setToggle(key: FamilyToggle, on: boolean): void;
    setAll(on: boolean): void;
  };
}

export const useFamilySafeStore = create<FamilySafeState>()(
  persist(
    (set, get) => ({
      toggles: defaultToggles(),
      pinHash: null,
      failedAttempts: 0,
      lockedUntil: 0,
      unlockedUntil: 0,
      actions: {
        checkPin: (pin, now = Date.now()) => {
          const s = get();
          if (!s.pinHash) return 'ok';
          if (s.lockedUntil > now) return 'locked';
          if (hashPin(pin) === s.pinHash) {
            set({ failedAttempts: 0, lockedUntil: 0 });
            return 'ok';
          }
          // A lock that has run out starts a fresh count.
          const failedAttempts = (s.failedAttempts >= MAX_FAILURES ? 0 : s.failedAttempts) + 1;
          set({ failedAttempts, lockedUntil: failedAttempts >= MAX_FAILURES ? now + LOCK_MS : 0 });
          return 'bad';
        },
        setPin: (pin, confirm) => {
          if (!isPin(pin)) return tr('familySafe.pin.format', 'PIN doit faire 4 chiffres');
          if (pin !== confirm) return tr('familySafe.pin.mismatch', 'Les PINs ne correspondent pas');
          set({ pinHash: hashPin(pin), failedAttempts: 0, lockedUntil: 0, unlockedUntil: 0 });
          return null;
        },
        changePin: (current, pin, confirm, now = Date.now()) => {
          const check = get().actions.checkPin(current, now);
          if (check === 'locked') return tr('familySafe.pin.locked', "Verrouillé temporairement (trop d'erreurs)");
          if (check === 'bad') return tr('familySafe.pin.badCurrent', 'PIN actuel incorrect');
          if (!isPin(pin)) return tr('familySafe.pin.format', 'PIN doit faire 4 chiffres');
          if (pin !== confirm) return tr('familySafe.pin.mismatch', 'Les PINs ne correspondent pas');
          set({ pinHash: hashPin(pin) });
          return null;
        },
        removePin: (current, now = Date.now()) => {
          const check = get().actions.checkPin(current, now);
          if (check === 'locked') return tr('familySafe.pin.locked', "Verrouillé temporairement (trop d'erreurs)");
          if (check === 'bad') return tr('familySafe.pin.bad', 'PIN incorrect');
          set({ pinHash: null, unlockedUntil: 0 });
          return null;
        },
        unlock: (pin, now = Date.now()) => {
          const check = get().actions.checkPin(pin, now);
          if (check === 'ok') set({ unlockedUntil: now + UNLOCK_MS });
          return check;
        },
        editable: (now = Date.now()) => !get().pinHash || get().unlockedUntil > now,
        setToggle: (key, on) => set((s) => ({ toggles: { ...s.toggles, [key]: on } })),
        setAll: (on) => set({ toggles: { strictContent: on, extendedWords: on, hideUnverifiedMedia: on, noRandomDM: on, noNonOfficialStreams: on } }),
      },
    }),
    persisted<FamilySafeState>('qu3nzo.familysafe', 1, (s) => ({ toggles: s.toggles, pinHash: s.pinHash, failedAttempts: s.failedAttempts, lockedUntil: s.lockedUntil }) as Partial<FamilySafeState>, {
      // Stored toggles go over the defaults, so an option added later starts on.
      merge: (stored, current) => {
        const { actions: _a, toggles, ...fields } = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
        return { ...current, ...fields, toggles: { ...current.toggles, ...(toggles && typeof toggles === 'object' ? toggles : {}) } };
      },
    }),
  ),
);
