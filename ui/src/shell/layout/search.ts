// Search helpers: the header dropdown and the command palette.
import { useEffect, useRef, useState } from 'react';
import type { GlobalSearchResult } from '../../generated/groups.records';
import { useReloadStamp } from '../usePolling';

export type { GlobalSearchGroup as GlobalGroup, GlobalSearchResult as GlobalResults, GlobalSearchUser as GlobalUser } from '../../generated/groups.records';

const LISTS = ['users', 'groups', 'tags', 'posts', 'cities', 'countries'] as const;
export const isEmptyResults = (r: GlobalSearchResult) => LISTS.every((list) => r[list].length === 0);

/** Why a search cut some of its lists short, when it did: the index still walks the rows written before it
 * ("indexing"), or the text is too short for it and only the newest posts were read ("short_text"). */
export function incompleteReason(r: { incomplete: string[]; incomplete_reason: string | null }): 'indexing' | 'short_text' | null {
  if (r.incomplete.length === 0) return null;
  return r.incomplete_reason === 'short_text' ? 'short_text' : 'indexing';
}

/** 1000 and more in thousands with "k": one decimal under 10 000. */
export function compactCount(value: number | null | undefined): string {
  const n = Number(value) || 0;
  if (n < 1000) return String(n);
  if (n < 10000) return `${(n / 1000).toFixed(1)}k`;
  return `${Math.round(n / 1000)}k`;
}

/** The query as the footer quotes it, without a leading # or @; `quote`
 *  gives the language's quotation marks. */
export const footerQuery = (q: string, quote: (text: string) => string = (text) => `« ${text} »`) => quote(q.replace(/^[#@]/, ''));

export const SETTINGS_ENTRIES = [
  { key: 'compte', label: 'Compte & sécurité', tab: 'account' },
  { key: 'confidentialité', label: 'Confidentialité', tab: 'privacy' },
  { key: 'notifications', label: 'Notifications', tab: 'notifs' },
  { key: 'apparence', label: 'Apparence & thème', tab: 'appearance' },
  { key: 'langue', label: 'Langue & région', tab: 'language' },
  { key: 'audio', label: 'Audio & micro', tab: 'audio' },
  { key: 'raccourcis', label: 'Raccourcis clavier', tab: 'shortcuts' },
  { key: 'données', label: 'Données & RGPD', tab: 'gdpr' },
];

/** Lower case without accents, so "donnees" finds "Données". */
const folded = (text: string) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

const matches = (q: string, ...names: (string | undefined)[]) => names.some((n) => !!n && folded(n).includes(q));

/** Settings entries whose name (shown, French or key) holds the text; at
 *  most five. `labelOf` gives the name shown in the interface's language. */
export function matchSettings(text: string, labelOf: (entry: (typeof SETTINGS_ENTRIES)[number]) => string = (e) => e.label) {
  const q = folded(text.trim());
  if (!q) return [];
  return SETTINGS_ENTRIES.filter((e) => matches(q, labelOf(e), e.label, e.key)).slice(0, 5);
}

/** A place the palette can take the user to. */
export interface NavTarget { id: string; label: string; hint?: string; kind: 'scope' | 'tab'; french: string }

/** Navigation targets whose name (shown or French) or id holds the text; at
 *  most six. */
export function matchTargets(text: string, targets: NavTarget[]) {
  const q = folded(text.trim());
  if (!q) return [];
  return targets.filter((target) => matches(q, target.label, target.french, target.id)).slice(0, 6);
}

/** Runs `search` `ms` after the last change of a non-empty query. Only the
 *  answer to the latest query is kept; an empty query clears everything. A
 *  search that failed runs again once calls answer again. */
export function useDebouncedSearch<T>(query: string, ms: number, search: (q: string) => Promise<T>) {
  const [state, setState] = useState<{ data: T | null; error: unknown; loading: boolean }>({ data: null, error: null, loading: false });
  const latest = useRef(search);
  latest.current = search;
  const generation = useRef(0);
  const again = useReloadStamp(state.error != null);
  useEffect(() => {
    const mine = ++generation.current;
    if (!query) {
      setState({ data: null, error: null, loading: false });
      return;
    }
    setState((s) => ({ ...s, loading: true }));
    const timer = setTimeout(() => {
      latest.current(query).then(
        (data) => mine === generation.current && setState({ data, error: null, loading: false }),
        (error) => mine === generation.current && setState({ data: null, error, loading: false }),
      );
    }, ms);
    return () => clearTimeout(timer);
  }, [query, ms, again]);
  return state;
}
