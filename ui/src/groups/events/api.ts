// Commands of a group's events and of the calendar that merges them with
// the watch parties of followed people. Event ids travel as numbers.
import type { GroupsCommand } from '../../generated/groups';
import { commandsOf } from '../../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();
type Row = Record<string, unknown>;

export type EventAnswer = 'accepted' | 'maybe' | 'declined';

export interface NewGroupEvent { title: string; startAt: string; description: string | null; externalLocation: string | null; category: string }

export const eventsApi = {
  list: (groupId: string) => groups.withToken<Row[]>('group_event_list', { groupId }),
  create: (groupId: string, e: NewGroupEvent) => groups.withToken<Row>('group_event_create', { groupId, ...e }),
  respond: (eventId: number, status: EventAnswer) => groups.withToken<Row>('group_event_respond', { eventId, status }),
  /** The caller's group events and followed watch parties, in time order. */
  calendar: () => groups.withToken<Row[]>('events_calendar_aggregate'),
};
