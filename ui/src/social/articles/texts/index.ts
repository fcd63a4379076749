// What the folder's code reads of its texts: the French dictionary (the
// source of every default) and its lookup hooks.
import { useTranslation } from 'react-i18next';
import { fr } from './fr';

export { fr };

/** Looks a text up under "articles." with its French text as default. */
export function useArticleTexts() {
  const { t } = useTranslation();
  return (key: keyof typeof fr.articles, opts: Record<string, unknown> = {}) => t(`articles.${key}`, { defaultValue: fr.articles[key], ...opts }) as string;
}
