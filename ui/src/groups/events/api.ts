// Commands of a group's events and of the calendar that merges them with
// the watch parties of followed people. Event ids travel as numbers.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../../generated/groups.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);

export type EventAnswer = 'accepted' | 'maybe' | 'declined';

export interface NewGroupEvent { title: string; startAt: string; description: string | null; externalLocation: string | null; category: string }

export const eventsApi = {
  list: (groupId: string) => typed.withToken('group_event_list', { groupId }),
  create: (groupId: string, e: NewGroupEvent) => typed.withToken('group_event_create', { groupId, ...e }),
  respond: (eventId: number, status: EventAnswer) => typed.withToken('group_event_respond', { eventId, status }),
  /** The caller's group events and followed watch parties, in time order. */
  calendar: () => typed.withToken('events_calendar_aggregate'),
};
