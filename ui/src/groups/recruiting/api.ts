// Commands of a group's recruiting offers and their applications. Offer and
// application ids are answered as text and sent as numbers.
import type { GroupsCommand } from '../../generated/groups';
import { commandsOf } from '../../shell/bridge/calls';

const groups = commandsOf<GroupsCommand>();
type Row = Record<string, unknown>;

export const recruitApi = {
  offers: (groupId: string) => groups.withToken<Row[]>('group_recruit_offers_list', { groupId }),
  create: (groupId: string, title: string, description: string | null, roleLabel: string | null) => groups.withToken<unknown>('group_recruit_offer_create', { groupId, title, description, roleLabel }),
  close: (groupId: string, offerId: number) => groups.withToken<unknown>('group_recruit_offer_close', { groupId, offerId }),
  apply: (groupId: string, offerId: number, message: string | null) => groups.withToken<unknown>('group_recruit_apply', { groupId, offerId, message }),
  applications: (groupId: string, offerId: number) => groups.withToken<Row[]>('group_recruit_applications_list', { groupId, offerId }),
  decide: (groupId: string, applicationId: number, accept: boolean) => groups.withToken<unknown>('group_recruit_application_decide', { groupId, applicationId, accept }),
};
