// The party channels and chat as the party screen mounts them.
export { ChannelColumn } from './ChannelColumn';
export { ChannelView } from './ChannelView';
export { ChannelsAdminTab } from './ChannelsAdminTab';
export type { PartyChannel } from './logic';
