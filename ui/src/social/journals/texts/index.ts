// What the folder's code reads of its texts: the French dictionary (the
// source of every default) and its lookup hooks.
import { useTranslation } from 'react-i18next';
import { fr } from './fr';

export { fr };

type Dict = { [k: string]: string | Dict };

function lookup(path: string, count?: unknown): string {
  let node: string | Dict | undefined = fr.journals as Dict;
  const parts = path.split('.');
  for (const p of parts) node = node && typeof node === 'object' ? node[p] : undefined;
  if (typeof node === 'string') return node;
  // Plural keys: the French default of the form the count calls for.
  let base: string | Dict | undefined = fr.journals as Dict;
  for (const p of parts.slice(0, -1)) base = base && typeof base === 'object' ? base[p] : undefined;
  const leaf = parts[parts.length - 1];
  const form = Number(count) > 1 ? 'other' : 'one';
  const found = base && typeof base === 'object' ? base[`${leaf}_${form}`] : undefined;
  return typeof found === 'string' ? found : path;
}

/** Looks a text up under "journals." with its French text as default. */
export function useJournalTexts() {
  const { t } = useTranslation();
  return (key: string, opts: Record<string, unknown> = {}) => t(`journals.${key}`, { defaultValue: lookup(key, opts.count), ...opts }) as string;
}
