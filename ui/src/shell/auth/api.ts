// Commands of the sign-in screens and of the stored session. None needs a
// session token; they go straight to the bridge (the auth store, which every
// other area reads the token from, depends on this file).
import type { AccountsCommand } from '../../generated/accounts';
import type { StaffCommand } from '../../generated/staff';
import { invoke } from '../bridge';
import { withFieldErrors } from './fieldErrors';

type Row = Record<string, unknown>;
const call = <T = unknown>(cmd: AccountsCommand | StaffCommand, args?: Row) => invoke<T>(cmd, args);

export interface LoginInput {
  email: string;
  password: string;
  deviceFp: string | null;
  countryHint?: string;
  tzOffsetMinutes: number;
  honeypot: string;
  jsNonce: string;
  jsToken: string;
}
export interface TwoFactorInput {
  email: string;
  password: string;
  code: string;
  deviceFp: string | null;
  countryHint?: string;
  tzOffsetMinutes: number;
}

export const signInApi = {
  login: (input: LoginInput) => call<Row | null>('auth_login', { ...input }),
  loginTwoFactor: (input: TwoFactorInput) => call<Row | null>('auth_login_2fa', { ...input }),
  /** Registration failures that concern a field come back as field errors. */
  register: (input: Row) => withFieldErrors(call<Row | null>('auth_register', input)),
  forgotPasswordQuestion: (email: string) => call<string>('auth_forgot_password_question', { email }),
  forgotPasswordTotpAvailable: (email: string) => call<boolean>('auth_forgot_password_totp_available', { email }),
  forgotPasswordReset: (input: { email: string; answer: string; birthDate: string; newPassword: string; deviceFp: string | null }) =>
    call('auth_forgot_password_reset', { ...input }),
  forgotPasswordTotp: (input: { email: string; code: string; newPassword: string; deviceFp: string | null }) => call('auth_forgot_password_totp', { ...input }),
  scriptChallenge: () => call<{ nonce: string; salt: string }>('bot_js_challenge_issue'),
  transparencyStats: () => call<Row>('transparency_stats'),
};

/** The session kept in the desktop keyring. */
export const storedSessionApi = {
  load: () => call<Row | null>('auth_load_session'),
  save: (session: Row) => call('auth_save_session', { session }),
  clear: () => call('auth_clear_session'),
};
