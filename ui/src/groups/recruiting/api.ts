// Commands of a group's recruiting offers and their applications. Offer and
// application ids are answered as text and sent as numbers.
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../../generated/groups.records';
import { typedCommandsOf } from '../../shell/bridge/calls';

const typed = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);

export const recruitApi = {
  offers: (groupId: string) => typed.withToken('group_recruit_offers_list', { groupId }),
  create: (groupId: string, title: string, description: string | null, roleLabel: string | null) => typed.withToken('group_recruit_offer_create', { groupId, title, description, roleLabel }),
  close: (groupId: string, offerId: number) => typed.withToken('group_recruit_offer_close', { groupId, offerId }),
  apply: (groupId: string, offerId: number, message: string | null) => typed.withToken('group_recruit_apply', { groupId, offerId, message }),
  applications: (groupId: string, offerId: number) => typed.withToken('group_recruit_applications_list', { groupId, offerId }),
  decide: (groupId: string, applicationId: number, accept: boolean) => typed.withToken('group_recruit_application_decide', { groupId, applicationId, accept }),
};
