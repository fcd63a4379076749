// The widget's caches for this window's life: the language detected for a
// trimmed text, and the translation of a text into a target.
const detected = new Map<string, string>();
const translated = new Map<string, string>();

/** The target, the text's length in characters and its first 32 characters. */
export const translationKey = (target: string, text: string) => {
  const chars = Array.from(text);
  return [target, String(chars.length), chars.slice(0, 32).join('')].join('|');
};

export const translationCache = {
  detected: (text: string) => detected.get(text),
  rememberDetected: (text: string, lang: string) => void detected.set(text, lang),
  translated: (target: string, text: string) => translated.get(translationKey(target, text)),
  rememberTranslated: (target: string, text: string, result: string) => void translated.set(translationKey(target, text), result),
  clear: () => {
    detected.clear();
    translated.clear();
  },
};
