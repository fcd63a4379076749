// Party roles and channel capabilities as the other party screens use them:
// - `RolesTab` ({ party }), the administration dialog's "Rôles" tab;
// - `ChannelPermsEditor` ({ partyId, channelId, channelName, onClose }), the
//   dialog a channel's menu "Permissions" opens; `ChannelPermsTable`
//   ({ partyId, channelId }) is its body, for the "Channels" tab;
// - `useChannelCaps(channelId, reloadKey?)`, my capabilities on a channel
//   (all allowed while unknown or on a failed read);
// - `RankBadge` ({ rank }) and `usePartyRanks(partyId)` for the server panels.
export { RolesTab } from './RolesTab';
export { ChannelPermsEditor, ChannelPermsTable, type ChannelPermsEditorProps } from './ChannelPermsEditor';
export { RankBadge } from './RankBadge';
export { useChannelCaps, usePartyRanks } from './hooks';
export { rolesApi } from './api';
export { PERM_BITS, rankText, type ChannelCaps, type MemberRank } from './logic';
