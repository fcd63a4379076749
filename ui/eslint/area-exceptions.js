// Imports that still reach inside another area, one per line:
// "importing file -> target module" (under src/, the target without its
// extension), grouped by why they stay.
export const AREA_BOUNDARY_EXCEPTIONS = [
  // In the page's first chunk: the area's index.ts would bring its whole
  // registration (frames, stores, everything it hands out) into it.
  'app/Toaster.tsx -> groups/stores/groups',
  // Modules too heavy for an index.ts: the shell's registry loads every
  // area's index.ts with the session, so they would join what every session
  // loads first (the 3D globe's scene, the statement's PDF library, the
  // broadcast with its signalling socket, the voice engine).
  'groups/screens/Globe.tsx -> social/globe/scene',
  'parties/voice/usePartyVoice.ts -> groups/voice/useVoiceChannel',
  'app/gameDetection.ts -> streaming/broadcast/live',
  'staff/console/financeReport.ts -> market/ads/statement',
  'staff/console/sections/Financing.tsx -> market/ads/statement',
  // Components shown inside another area's screens (settings sections, tabs,
  // pickers, dialogs). Exported from index.ts they and all they use would
  // load with every session, or join the page's first chunk, and several
  // would close a cycle between areas.
  'groups/admin/BannerTab.tsx -> social/settings/CropModal',
  'groups/admin/BannerTab.tsx -> social/settings/ProfileSection',
  'groups/admin/GeneralTab.tsx -> social/journals/QrCodes',
  'groups/admin/RolesTab.tsx -> social/posts/EmojiPicker',
  'groups/channels/ChannelView.tsx -> social/posts/PostCard',
  'groups/channels/ChannelView.tsx -> social/posts/PostList',
  'groups/channels/ChannelView.tsx -> social/posts/PostViewer',
  'groups/channels/emoji.tsx -> social/posts/EmojiPicker',
  'groups/screens/Globe.tsx -> social/globe/PlacePanel',
  'parties/chat/ChannelColumn.tsx -> groups/channels/emoji',
  'parties/chat/ChannelForms.tsx -> groups/channels/ChannelDialogs',
  'parties/chat/ChannelForms.tsx -> groups/channels/emoji',
  'parties/chat/ChannelView.tsx -> groups/channels/emoji',
  'parties/chat/ChannelsAdminTab.tsx -> groups/channels/emoji',
  'parties/chat/ChatView.tsx -> social/posts/LinkPreview',
  'parties/chat/Composer.tsx -> social/posts/EmojiPicker',
  'parties/chat/Composer.tsx -> social/posts/RichEditor',
  'parties/roles/RolesTab.tsx -> social/posts/EmojiPicker',
  'parties/voice/PartyStreamTab.tsx -> groups/voice/VoiceRoom',
  'parties/voice/PartyVoiceTab.tsx -> groups/voice/VoiceRoom',
  'servers/live/LiveMatchSection.tsx -> parties/roles/RankBadge',
  'servers/stats/McLeaderboard.tsx -> parties/roles/RankBadge',
  'app/App.tsx -> social/NudgeShake',
  'app/auth/AuthRouter.tsx -> market/ads/Hero',
  'app/layout/MainLayout.tsx -> market/wallet/WalletDialog',
  'app/layout/MainLayout.tsx -> social/ExpiringMediaBanner',
  'app/layout/MainLayout.tsx -> staff/ReviewBanner',
  'app/session.tsx -> competition/quests/ActiveQuests',
  'app/session.tsx -> social/ProfileModal',
  'app/session.tsx -> streaming/viewer/Mount',
  'staff/console/sections/Financing.tsx -> market/ads/StreamerSections',
  'streaming/alerts/AlertEditor.tsx -> accounts/settings/DeviceSections',
  'streaming/hub/TvChannels.tsx -> social/journals/QrCodes',
  'streaming/panels/LivePanelsSection.tsx -> social/dm/MessageParts',
  'streaming/viewer/ChatTab.tsx -> social/posts/EmojiPicker',
  // Stylesheets shared with another area's components.
  'groups/channels/ChannelView.tsx -> social/posts/posts.css',
  'groups/screens/Globe.tsx -> social/globe/globe.css',
  'parties/chat/Composer.tsx -> social/posts/posts.css',
  // Tests of a component or module another area shows.
  'shell/rules.test.ts -> staff/ReviewBanner',
  'streaming/recorder/screens.test.tsx -> parties/voice/PartyRecording',
];
