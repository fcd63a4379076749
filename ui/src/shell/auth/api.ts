// Commands of the sign-in screens and of the stored session. None needs a
// session token; they go straight to the bridge (the auth store, which every
// other area reads the token from, depends on this file, so the typed
// callers of bridge/calls are out of reach) and their replies are read by the
// generated strict decoders all the same.
import {
  ACCOUNTS_REPLY_DECODERS,
  type AccountsCommandTypes,
  type AnswerResetArgs,
  type LoginArgs,
  type RegisterArgs,
  type StoredSession,
  type TotpResetArgs,
  type TwoFactorLoginArgs,
} from '../../generated/accounts.records';
import { STAFF_REPLY_DECODERS } from '../../generated/staff.records';
import { invoke } from '../bridge';
import { withFieldErrors } from './fieldErrors';

export type { AuthSession, StoredSession } from '../../generated/accounts.records';

type Row = Record<string, unknown>;
type Commands = AccountsCommandTypes;
const typed = {
  call: async <K extends keyof Commands>(cmd: K, ...args: Commands[K]['args'] extends Record<string, never> ? [] : [Commands[K]['args']]) =>
    ACCOUNTS_REPLY_DECODERS[cmd](await invoke<unknown>(cmd, args[0] as Row | undefined), cmd) as Commands[K]['reply'],
};

export type LoginInput = LoginArgs;
export type TwoFactorInput = TwoFactorLoginArgs;

export const signInApi = {
  login: (input: LoginInput) => typed.call('auth_login', input),
  loginTwoFactor: (input: TwoFactorInput) => typed.call('auth_login_2fa', input),
  /** Registration failures that concern a field come back as field errors. */
  register: (input: RegisterArgs) => withFieldErrors(typed.call('auth_register', input)),
  forgotPasswordQuestion: (email: string) => typed.call('auth_forgot_password_question', { email }),
  forgotPasswordTotpAvailable: (email: string) => typed.call('auth_forgot_password_totp_available', { email }),
  forgotPasswordReset: (input: AnswerResetArgs) => typed.call('auth_forgot_password_reset', input),
  forgotPasswordTotp: (input: TotpResetArgs) => typed.call('auth_forgot_password_totp', input),
  scriptChallenge: async () => STAFF_REPLY_DECODERS.bot_js_challenge_issue(await invoke<unknown>('bot_js_challenge_issue'), 'bot_js_challenge_issue'),
  transparencyStats: async () => STAFF_REPLY_DECODERS.transparency_stats(await invoke<unknown>('transparency_stats'), 'transparency_stats'),
};

/** The session kept in the desktop keyring. */
export const storedSessionApi = {
  load: () => typed.call('auth_load_session'),
  save: (session: StoredSession) => typed.call('auth_save_session', { session }),
  clear: () => typed.call('auth_clear_session'),
};
