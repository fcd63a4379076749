// How the areas call the back end. Each area's api.ts builds its typed
// wrappers on `commandsOf<AreaCommand>()`: the command name is checked against
// the area's generated list, the session token comes from the auth store, and
// in pre-production mock mode content commands are answered from the
// demonstration data set instead of the back end.
import { mockCollectionFor, readMockCollection } from '../mock';
import { useAuthStore } from '../stores/auth';
import { invoke } from './index';

export type Args = Record<string, unknown>;

let mockGate: () => boolean = () => false;
/** Set once by the mock store: true when preprod and mock mode is on. */
export function setMockGate(gate: () => boolean) {
  mockGate = gate;
}

export async function callCommand<T = unknown>(cmd: string, args?: Args): Promise<T> {
  if (mockGate()) {
    const collection = mockCollectionFor(cmd);
    if (collection) {
      const rows = readMockCollection(collection) as Record<string, unknown>[];
      if (args && 'id' in args) return rows.find((r) => r.id === args.id) as T;
      return rows as T;
    }
  }
  return invoke<T>(cmd, args);
}

/** The session token of the signed-in user, or null. */
export const sessionToken = (): string | null => useAuthStore.getState().token;

export interface CommandCaller<C extends string> {
  /** A command that needs no session: the arguments go as they are. */
  call<T = unknown>(cmd: C, args?: Args): Promise<T>;
  /** A command of the signed-in user: `token` is added to the arguments. */
  withToken<T = unknown>(cmd: C, args?: Args): Promise<T>;
  /** A list reader of the signed-in user: a failure or an answer that is not
   *  a list reads as an empty list, so the screens' empty states follow. */
  list<T = unknown>(cmd: C, args?: Args): Promise<T[]>;
}

export function commandsOf<C extends string>(): CommandCaller<C> {
  const withToken = <T>(cmd: C, args?: Args) => callCommand<T>(cmd, { token: sessionToken(), ...args });
  return {
    call: (cmd, args) => callCommand(cmd, args),
    withToken,
    list: async <T>(cmd: C, args?: Args) => {
      try {
        const v = await withToken<T[]>(cmd, args);
        return Array.isArray(v) ? v : [];
      } catch {
        return [];
      }
    },
  };
}
