import { describe, expect, it } from 'vitest';
import type { Journal } from '../../generated/social.records';
import type { ForumTopic } from '../forum/logic';
import type { GroupEvent } from '../events/logic';
import { homeTopics, newestJournals, openOffers, upcomingEvents } from './homeBlocks';

const topic = (id: string, createdAt: string, pinned = false) => ({ id, title: id, createdAt, pinned }) as ForumTopic;
const event = (id: number, startAt: string) => ({ id, title: `e${id}`, startAt, confirmed: 0 }) as GroupEvent;

describe('group home blocks', () => {
  it('list pinned topics first, then the newest, five at most', () => {
    const topics = [topic('old', '2026-01-01 10:00:00'), topic('pin', '2025-01-01 10:00:00', true), ...['a', 'b', 'c', 'd', 'e'].map((id, i) => topic(id, `2026-02-0${i + 1} 10:00:00`))];
    expect(homeTopics(topics).map((t) => t.id)).toEqual(['pin', 'e', 'd', 'c', 'b']);
  });

  it('list the events still to come, soonest first', () => {
    const now = Date.parse('2026-06-01T12:00:00Z');
    const events = [event(1, '2026-06-03T10:00:00Z'), event(2, '2026-05-30T10:00:00Z'), event(3, '2026-06-02 09:00:00'), event(4, 'pas une date')];
    expect(upcomingEvents(events, now).map((e) => e.id)).toEqual([3, 1]);
  });

  it('list the published journals newest first and the open offers', () => {
    const journal = (o: Partial<Journal> & Pick<Journal, 'id' | 'title'>): Journal => ({
      author_id: 1, author_username: 'kai', author_avatar_url: null, description: null, cover_url: null, status: 'published', tags: null, group_id: 'G1',
      created_at: '2025-12-01 10:00:00', updated_at: '', ...o,
    });
    const journals = [
      journal({ id: 1, title: 'Ancien', updated_at: '2026-01-01 10:00:00' }),
      journal({ id: 2, title: 'Brouillon', status: 'draft', updated_at: '2026-03-01 10:00:00' }),
      journal({ id: 3, title: 'Récent', updated_at: '2026-02-01 10:00:00', cover_url: 'https://m.test/c.jpg' }),
    ];
    expect(newestJournals(journals).map((j) => [j.title, j.coverUrl])).toEqual([['Récent', 'https://m.test/c.jpg'], ['Ancien', null]]);
    const offers = [{ id: 1, status: 'closed' }, { id: 2, status: 'open' }].map((o) => ({ title: '', description: '', roleLabel: '', applicationCount: 0, hasApplied: false, ...o }));
    expect(openOffers(offers).map((o) => o.id)).toEqual([2]);
  });
});
