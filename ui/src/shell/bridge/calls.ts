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

/** One command bound with records on the back end (generated `<Area>CommandTypes`). */
export interface TypedCommand {
  args: unknown;
  reply: unknown;
  session: boolean;
}

type SessionCommands<M> = { [K in keyof M]: M[K] extends { session: true } ? K : never }[keyof M] & string;
type PlainCommands<M> = { [K in keyof M]: M[K] extends { session: false } ? K : never }[keyof M] & string;
type ArgsOf<M, K extends keyof M> = M[K] extends { args: infer A } ? A : never;
type ReplyOf<M, K extends keyof M> = M[K] extends { reply: infer R } ? R : never;
// No argument to give: the record is empty.
type ArgsParam<A> = [A] extends [Record<string, never>] ? [args?: A] : [args: A];

export interface TypedCaller<M> {
  /** A command that needs no session: the arguments go as they are. */
  call<K extends PlainCommands<M>>(cmd: K, ...args: ArgsParam<ArgsOf<M, K>>): Promise<ReplyOf<M, K>>;
  /** A command of the signed-in user: `token` is added to the arguments. */
  withToken<K extends SessionCommands<M>>(cmd: K, ...args: ArgsParam<ArgsOf<M, K>>): Promise<ReplyOf<M, K>>;
  /** A command of the session whose token the caller holds (read before the
   *  call, so that an answer can be told from the next account's). */
  withSession<K extends SessionCommands<M>>(token: string | null, cmd: K, ...args: ArgsParam<ArgsOf<M, K>>): Promise<ReplyOf<M, K>>;
}

/** The caller of an area's commands bound with records: the arguments are
 *  typed by the command's record and the reply is read by its generated
 *  strict decoder (a reply of another shape rejects with a DecodeError). */
export function typedCommandsOf<M>(decoders: { [K in keyof M]: (v: unknown, at: string) => ReplyOf<M, K> }): TypedCaller<M> {
  const decoded = async <K extends keyof M & string>(cmd: K, args: Args | undefined) =>
    decoders[cmd](await callCommand<unknown>(cmd, args), cmd);
  return {
    call: (cmd, ...args) => decoded(cmd, args[0] as Args | undefined),
    withToken: (cmd, ...args) => decoded(cmd, { token: sessionToken(), ...(args[0] as Args | undefined) }),
    withSession: (token, cmd, ...args) => decoded(cmd, { token, ...(args[0] as Args | undefined) }),
  };
}
