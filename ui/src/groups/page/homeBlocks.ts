// What the home blocks of a group page list: the forum's latest topics, the
// next events, the newest journals and the open recruiting offers, each read
// from the same answers as its tab so the home never says "none" while the
// tab shows some.
import type { Journal } from '../../generated/social.records';
import type { ForumTopic } from '../forum/logic';
import { parseStart, type GroupEvent } from '../events/logic';
import type { Offer } from '../recruiting/RecruitmentTab';


export const HOME_TOPICS = 5;
export const HOME_EVENTS = 5;
export const HOME_JOURNALS = 4;
export const HOME_OFFERS = 4;

const time = (text: string | null | undefined) => {
  const at = parseStart(text ?? '');
  return at ? at.getTime() : 0;
};

/** Pinned topics first, then the newest. */
export function homeTopics(topics: readonly ForumTopic[]): ForumTopic[] {
  return [...topics].sort((a, b) => Number(b.pinned) - Number(a.pinned) || time(b.createdAt) - time(a.createdAt)).slice(0, HOME_TOPICS);
}

/** The events still to come, soonest first. */
export function upcomingEvents(events: readonly GroupEvent[], now: number): GroupEvent[] {
  return events
    .map((e) => ({ e, at: time(e.startAt) }))
    .filter(({ at }) => at > now)
    .sort((a, b) => a.at - b.at)
    .slice(0, HOME_EVENTS)
    .map(({ e }) => e);
}

export interface HomeJournal { id: string; title: string; coverUrl: string | null; author: string }

/** The group's published journals, newest first, as the home shows them. */
export function newestJournals(rows: readonly Journal[]): HomeJournal[] {
  return rows
    .filter((r) => !r.status || r.status === 'published')
    .map((r) => ({ r, at: time(r.updated_at || r.created_at) }))
    .sort((a, b) => b.at - a.at)
    .slice(0, HOME_JOURNALS)
    .map(({ r }) => ({ id: String(r.id), title: r.title, coverUrl: r.cover_url || null, author: r.author_username }));
}

/** The offers still open. */
export const openOffers = (offers: readonly Offer[]): Offer[] => offers.filter((o) => o.status === 'open').slice(0, HOME_OFFERS);
