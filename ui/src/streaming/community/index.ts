// A live stream's community screens: the poll card, the moderation panel and
// tab, the gems tip and award dialog, and the donation and subscription
// dialogs with the creator's payment readiness.
export { PollCard } from './PollCard';
export { ModerationPanel } from './ModerationPanel';
export type { ModerationTab } from './ModerationPanel';
export { ModTab } from './ModTab';
export type { ModTabProps, ModTabViewer } from './ModTab';
export { GemsDialog } from './GemsDialog';
export type { GemsDialogProps } from './GemsDialog';
export { DonationDialog, SubscribeDialog, useCreatorReady } from './PaymentDialogs';
export type { CreatorDialogProps } from './PaymentDialogs';
export * from './api';
