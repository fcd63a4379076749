// What the account security, personal data and linked-accounts blocks decide
// before or after a call: the local password checks, the digits of a typed
// code, the export's file name and how an OAuth start answer is read.

export const MIN_PASSWORD_LENGTH = 8;

export type PasswordProblem = 'short' | 'mismatch' | null;

/** The local refusal of a new password, checked before any call. */
export function passwordProblem(next: string, confirmation: string): PasswordProblem {
  if (Array.from(next).length < MIN_PASSWORD_LENGTH) return 'short';
  if (next !== confirmation) return 'mismatch';
  return null;
}

/** A typed code reduced to its digits, at most six ("12 34 56" → "123456"). */
export const codeDigits = (typed: string) => typed.replace(/\D/g, '').slice(0, 6);

/** The account name a new two-factor secret is made for. */
export function totpAccountName(user: { displayName?: string | null; id?: string | null } | null): string {
  return user?.displayName?.trim() || user?.id?.trim() || 'compte-quenzo';
}

/** "qu3nzo-export-{user}-{ISO time with : and . as -}.json". */
export function exportFileName(userId: string | number, generatedAtUnix: number): string {
  const seconds = Number.isFinite(generatedAtUnix) ? generatedAtUnix : Date.now() / 1000;
  const iso = new Date(seconds * 1000).toISOString().replace(/[:.]/g, '-');
  return `qu3nzo-export-${userId}-${iso}.json`;
}

/** The export as saved: the whole answer, indented by two. */
export const exportText = (answer: unknown) => JSON.stringify(answer, null, 2);

export type OAuthStart = { kind: 'preview' } | { kind: 'psn' } | { kind: 'open'; url: string } | { kind: 'refused' };

/** Reads the start answer in the contract's order: the missing client id
 *  marker, then the PlayStation marker, else an address to open. Only a web
 *  address is opened, never another scheme. */
export function readOAuthStart(answer: unknown): OAuthStart {
  const text = typeof answer === 'string' ? answer : '';
  if (text.includes('__CLIENT_ID_NOT_CONFIGURED__')) return { kind: 'preview' };
  if (text.startsWith('__PSN_MANUAL_NPSSO__')) return { kind: 'psn' };
  return /^https?:\/\/\S+$/i.test(text) ? { kind: 'open', url: text } : { kind: 'refused' };
}

/** The providers of the verified links, in the order shown. Only Steam signs
 *  in for real; the others stop at the provider's address. */
export const LINK_PROVIDERS = [
  { id: 'steam', label: 'Steam', working: true },
  { id: 'epic', label: 'Epic Games', working: false },
  { id: 'battlenet', label: 'Battle.net', working: false },
  { id: 'riot', label: 'Riot Games', working: false },
  { id: 'xbox', label: 'Xbox', working: false },
  { id: 'psn', label: 'PlayStation Network', working: false },
  { id: 'ea', label: 'EA', working: false },
] as const;
