// Pure helpers of the investigations section: the dossier lookup's two forms,
// violations grouped by author, and paging of the media list.
import type { ModerationViolation as Violation } from '../api';

export const WINDOW_DAYS = [7, 30, 90, 180, 365] as const;
export const SCAN_LIMITS = [100, 500, 1000, 2500, 5000] as const;
export const VIOLATION_SOURCES = ['post_body', 'post_title', 'comment', 'comment_edit', 'chat_live', 'dm', 'party_chat', 'unknown'] as const;

/** A search made only of digits (blanks around allowed) names an account id. */
export function dossierIdOf(query: string): number | null {
  const s = query.trim();
  if (!/^\d+$/.test(s)) return null;
  const n = Number(s);
  return n > 0 && n <= 2147483647 ? n : null;
}

export type { Violation };

export interface AuthorViolations { userId: number; pseudo: string | null; items: Violation[] }

/** Violations by author, in the order each author first appears (newest first). */
export function groupByAuthor(list: Violation[]): AuthorViolations[] {
  const groups = new Map<number, AuthorViolations>();
  for (const v of list) {
    const g = groups.get(v.user_id);
    if (g) {
      g.items.push(v);
      if (!g.pseudo && v.user_pseudo) g.pseudo = v.user_pseudo;
    } else groups.set(v.user_id, { userId: v.user_id, pseudo: v.user_pseudo, items: [v] });
  }
  return [...groups.values()];
}

/** Number of pages of a list of `total` rows, at least one. */
export const pageCount = (total: number, perPage: number) => Math.max(1, Math.ceil(Math.max(0, total) / Math.max(1, perPage)));
