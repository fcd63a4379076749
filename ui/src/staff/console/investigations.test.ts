import { describe, expect, it } from 'vitest';
import { dossierIdOf, groupByAuthor, pageCount, type Violation } from './investigations';

describe('dossier lookup', () => {
  it.each([
    ['42', 42], [' 42 ', 42], ['0', null], ['+7', null], ['99999999999', null], ['%', null], ['alice', null], ['', null], ['-5', null],
  ])('%j', (query, id) => {
    expect(dossierIdOf(query)).toBe(id);
  });
});

describe('violations by author', () => {
  const v = (id: number, user: number, pseudo: string | null): Violation => ({
    id, user_id: user, user_pseudo: pseudo, source_type: 'post_body', source_ref: null, matched_word: 'spam', matched_lang: 'fr', content_excerpt: '', action_taken: '', created_at: '',
  });
  it('keeps first appearance order and fills a missing pseudo', () => {
    const groups = groupByAuthor([v(1, 5, null), v(2, 6, 'bob'), v(3, 5, 'al')]);
    expect(groups.map((g) => [g.userId, g.pseudo, g.items.length])).toEqual([[5, 'al', 2], [6, 'bob', 1]]);
  });
});

describe('pages', () => {
  it.each([[0, 25, 1], [25, 25, 1], [26, 25, 2], [10, 0, 10], [-4, 25, 1]])('%i rows by %i', (total, per, pages) => {
    expect(pageCount(total, per)).toBe(pages);
  });
});
