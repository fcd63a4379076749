// The user's own TURN relay, as the device keeps it: whether it runs, the
// address peers are told to use, the address it listens on, its port and the
// one user name and credential it accepts. The relay itself runs in the back
// end (the relay controls mounted in the shell start and stop it); the voice
// engine offers it to its peer connections while it is enabled.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../stores/persist';

export const TURN_RELAY_KEY = 'quenzo.turnRelay';
export const DEFAULT_RELAY_HOST = 'localhost';
export const DEFAULT_RELAY_PORT = 3478;

const ALPHANUMERIC = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
// The largest multiple of 62 a byte can hold: bytes from 248 up are drawn
// again, so every character is equally likely.
const UNBIASED_LIMIT = 256 - (256 % ALPHANUMERIC.length);

/** `length` letters or digits from the system's secure random source. */
export function randomAlphanumeric(length: number, fill: (bytes: Uint8Array) => void = (b) => void crypto.getRandomValues(b)): string {
  let out = '';
  const bytes = new Uint8Array(Math.max(length, 16));
  while (out.length < length) {
    fill(bytes);
    for (const b of bytes) {
      if (b < UNBIASED_LIMIT && out.length < length) out += ALPHANUMERIC[b % ALPHANUMERIC.length];
    }
  }
  return out;
}

export const randomRelayUsername = () => `quenzo-${randomAlphanumeric(6)}`;
export const randomRelayCredential = () => randomAlphanumeric(24);

export interface TurnRelaySettings {
  enabled: boolean;
  /** The address announced to peers (the relayed address). */
  host: string;
  /** The local address the relay listens on. */
  bindHost: string;
  port: number;
  username: string;
  credential: string;
}

interface TurnRelayState extends TurnRelaySettings {
  actions: {
    setEnabled(on: boolean): void;
    setHost(host: string): void;
    setBindHost(host: string): void;
    setPort(port: number): void;
    setCredentials(username: string, credential: string): void;
    regenerateCredentials(): void;
  };
}

export const relayHostOf = (text: string) => text.trim() || DEFAULT_RELAY_HOST;

/** The port as stored: floored, or null when it is no UDP port. */
export function relayPortOf(value: number): number | null {
  const port = Math.floor(value);
  return Number.isFinite(port) && port >= 1 && port <= 65535 ? port : null;
}

const freshSettings = (): TurnRelaySettings => ({
  enabled: false,
  host: DEFAULT_RELAY_HOST,
  bindHost: DEFAULT_RELAY_HOST,
  port: DEFAULT_RELAY_PORT,
  username: randomRelayUsername(),
  credential: randomRelayCredential(),
});

const text = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : null);

/** Version 1 had no separate listening address: the relay listened where it
 *  was announced. */
export function migrateTurnRelay(stored: unknown, version: number): Partial<TurnRelaySettings> {
  const s = { ...((stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>) };
  if (version < 2) s.bindHost = text(s.bindHost) ?? text(s.host) ?? DEFAULT_RELAY_HOST;
  return s as Partial<TurnRelaySettings>;
}

export const useTurnRelayStore = create<TurnRelayState>()(
  persist(
    (set) => ({
      ...freshSettings(),
      actions: {
        setEnabled: (on) => set({ enabled: on }),
        setHost: (host) => set({ host: relayHostOf(host) }),
        setBindHost: (host) => set({ bindHost: relayHostOf(host) }),
        setPort: (value) => {
          const port = relayPortOf(value);
          if (port !== null) set({ port });
        },
        setCredentials: (username, credential) => set({ username: username.trim(), credential: credential.trim() }),
        regenerateCredentials: () => set({ username: randomRelayUsername(), credential: randomRelayCredential() }),
      },
    }),
    persisted<TurnRelayState, TurnRelaySettings>(
      TURN_RELAY_KEY,
      2,
      ({ enabled, host, bindHost, port, username, credential }) => ({ enabled, host, bindHost, port, username, credential }),
      { migrate: (stored, version) => migrateTurnRelay(stored, version) as TurnRelaySettings },
    ),
  ),
);

/** The settings as they are now, without the actions. */
export function turnRelaySettings(): TurnRelaySettings {
  const { enabled, host, bindHost, port, username, credential } = useTurnRelayStore.getState();
  return { enabled, host, bindHost, port, username, credential };
}
