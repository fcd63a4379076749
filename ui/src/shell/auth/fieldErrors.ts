// Failures that begin with one of the back end's machine markers concern one
// form field; the rest of the text is the sentence shown under it.
import { ERROR_MARKERS, type ErrorMarkerName } from '../../generated/markers';
import { tr } from '../i18n/tr';

export class AuthFieldError extends Error {
  constructor(readonly field: 'email' | 'pseudo', message: string) {
    super(message);
    this.name = 'AuthFieldError';
  }
}

/** The field of each marker, and its sentence when the back end sends none. */
const FIELDS: Record<ErrorMarkerName, ['email' | 'pseudo', string]> = {
  EMAIL_TAKEN: ['email', 'Cet email est déjà associé à un compte'],
  USERNAME_TAKEN: ['pseudo', 'Ce pseudo est déjà pris'],
  USERNAME_RESERVED: ['pseudo', 'Ce pseudo est réservé.'],
};

/** Failures carrying a machine marker become field errors. */
export function toFieldError(e: unknown): unknown {
  const text = e instanceof Error ? e.message : typeof e === 'string' ? e : null;
  if (text === null) return e;
  for (const name of Object.keys(FIELDS) as ErrorMarkerName[]) {
    const marker = ERROR_MARKERS[name];
    const [field, dflt] = FIELDS[name];
    if (text.startsWith(marker)) return new AuthFieldError(field, text.slice(marker.length).trim() || tr(`authField.${name}`, dflt));
  }
  return e;
}

/** Runs a call whose failures may concern a form field. */
export async function withFieldErrors<T>(call: Promise<T>): Promise<T> {
  try {
    return await call;
  } catch (e) {
    throw toFieldError(e);
  }
}
