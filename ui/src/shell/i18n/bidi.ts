// Right-to-left interfaces: a Latin run (a pseudo, a game, a code, a French
// sentence of the back end) inside an Arabic sentence keeps its own
// direction, so its punctuation does not jump to the other end ("cs2#",
// ".Rejoins le vocal"). In markup the run goes in a <bdi> or gets
// dir="auto"; in a text it is wrapped in the Unicode isolates below.

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

export const isRightToLeft = (language: string | undefined) => !!language && /^(ar|he|fa|ur)\b/.test(language);

/** The text as one isolated run, laid out in the direction of its first
 *  letter whatever surrounds it. */
export const isolate = (text: string) => `${FIRST_STRONG_ISOLATE}${text}${POP_DIRECTIONAL_ISOLATE}`;

/** A value put into a text of the given language: a text is isolated in a
 *  right-to-left language (numbers read the same either way). */
export function isolatedIn(language: string | undefined, value: unknown): unknown {
  return isRightToLeft(language) && typeof value === 'string' && value !== '' ? isolate(value) : value;
}

/** The text without the isolates (for comparing what a user reads). */
export const withoutIsolates = (text: string) => text.replace(/[\u2066-\u2069]/g, '');
