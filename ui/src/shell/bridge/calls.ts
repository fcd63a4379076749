// How the areas call the back end. Each area's api.ts builds its typed
// wrappers on `typedCommandsOf(decoders)` (or `commandsOf<AreaCommand>()`):
// the command name is checked against the area's generated list and the
// session token comes from the auth store. Only the content wrappers
// (journals, articles, highlights and videos, TV channels, media expiry,
// presence, notifications) are built on `previewCommandsOf`, whose calls
// pre-production mock mode answers from the demonstration data set; every
// other call goes to the back end.
import { mockCollectionFor, readMockCollection } from '../mock';
import { useAuthStore } from '../stores/auth';
import { d } from './decode';
import { invoke } from './index';

export type Args = Record<string, unknown>;

let mockGate: () => boolean = () => false;
/** Set once by the mock store: true when preprod and mock mode is on. */
export function setMockGate(gate: () => boolean) {
  mockGate = gate;
}

/** The mock-aware call: in preprod with mock mode on, a name the routing
 *  table routes is answered from the data set, else the back end answers. */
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
  const withToken = <T>(cmd: C, args?: Args) => invoke<T>(cmd, { token: sessionToken(), ...args });
  return {
    call: (cmd, args) => invoke(cmd, args),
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

type Decoders<M> = { [K in keyof M]: (v: unknown, at: string) => ReplyOf<M, K> };

function typedCaller<M>(decoders: Decoders<M>, send: (cmd: string, args: Args | undefined) => Promise<unknown>): TypedCaller<M> {
  const decoded = async <K extends keyof M & string>(cmd: K, args: Args | undefined) => decoders[cmd](await send(cmd, args), cmd);
  return {
    call: (cmd, ...args) => decoded(cmd, args[0] as Args | undefined),
    withToken: (cmd, ...args) => decoded(cmd, { token: sessionToken(), ...(args[0] as Args | undefined) }),
    withSession: (token, cmd, ...args) => decoded(cmd, { token, ...(args[0] as Args | undefined) }),
  };
}

/** The caller of an area's commands bound with records: the arguments are
 *  typed by the command's record and the reply is read by its generated
 *  strict decoder (a reply of another shape rejects with a DecodeError). */
export function typedCommandsOf<M>(decoders: Decoders<M>): TypedCaller<M> {
  return typedCaller(decoders, (cmd, args) => invoke(cmd, args));
}

/** The same for the content wrappers, through the mock-aware call: in mock
 *  mode their routed reads are answered from the data set, and a routed
 *  write (one that answers nothing) changes nothing and answers nothing, so
 *  that no sample's id ever reaches the back end. */
export function previewCommandsOf<M>(decoders: Decoders<M>): TypedCaller<M> {
  return typedCaller(decoders, (cmd, args) => {
    if (mockGate() && mockCollectionFor(cmd) && (decoders as Record<string, unknown>)[cmd] === d.nothing) return Promise.resolve(null);
    return callCommand(cmd, args);
  });
}
