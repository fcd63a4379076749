import type { fr } from './fr';

export const en: typeof fr = {
  groupChannels: {
    filter: { all: 'All', text: 'Text', voice: 'Voice', announcements: 'Announcements' },
    surface: { chat: 'Chat', voice: 'Voice', stream: 'Stream' },
    perm: { can_view: 'View', can_send: 'Write', can_voice: 'Voice', can_stream: 'Stream' },
    newPosts_one: '{{count}} new post', newPosts_other: '{{count}} new posts', uncategorised: 'All channels', orphanCategory: 'Category #{{id}}',
    unavailable: 'Channels unavailable', categoryCreated: 'Category “{{name}}” created', createRefused: 'Creation refused', category: 'Category', categoryName: 'Category name',
    loading: 'Loading channels…', groupChannels: 'Group channels', back: '← Channels', typeFilter: 'Channel type', search: 'Search channels', newChannel: 'New channel',
    noMatch: 'No channel matches', noneForFilters: 'No channel for these filters',
    noneHint: 'Create a channel — text (announcements, topics), voice (live games, watch party) or use a Gaming / Stream template.',
    noDescription: 'No description.', editNamed: 'Edit {{name}}', edit: 'Edit channel',
    categoryDeleted: 'Category “{{name}}” deleted', deleteRefused: 'Deletion refused', moveRefused: 'Move refused', categories: 'Categories', color: 'Colour', create: 'Create', delete: 'Delete',
    channels: 'Channels', categoryOf: 'Category of {{name}}', noCategory: 'No category', none: 'No channels',
    nameColour: 'Name colour', defaultColour: 'Default', namePlaceholder: 'new-channel', noGroup: 'No group selected', nameShort: 'Channel name too short (2 characters min)',
    signedOut: 'You are not signed in', created: 'Channel created', createdReady: '“{{name}}” is ready.', createFailed: 'Creation failed', createTitle: 'Create a channel', name: 'Name',
    savedAs: 'Will be saved as: <name>{{name}}</name>', topic: 'Topic', type: 'Type', style: 'Style', edited: 'Channel updated', editRefused: 'Change refused', save: 'Save',
    emoji: 'Channel emoji', removeEmoji: 'Remove the emoji', insertEmoji: 'Insert an emoji',
    settings: {
      updateRefused: 'Update refused', noCustomRoles: 'No custom roles', role: 'Role', restricted: 'restricted', cell: '{{perm}} — {{role}}', loadFailed: 'Could not load the settings',
      saved: 'Settings saved', saveFailed: 'Could not save', title: 'Channel settings — {{name}}', surfaces: 'Sections', minimum: 'Minimum rank',
      min: { minRoleRead: 'Read the chat', minRoleWrite: 'Write in the chat', minRoleVoice: 'Join the voice', minRoleStream: 'Start a stream' },
      perRole: 'Permissions by role',
      perRoleHint: 'Everyone by default; ticking roles keeps the ability for their members. The owner, admins and channel managers always get through.',
      radio: 'Radio effect', radioHint: 'Voices go through a walkie-talkie filter and push-to-talk clicks are heard across the room.',
    },
    removal: {
      warned: 'Warning posted', warnFailed: 'Could not post the warning', deleted: 'Channel #{{name}} deleted', failed: 'Could not delete', title: 'Delete #{{name}}',
      confirm: 'Delete for good', nobody: 'Nobody is here right now.',
      present_one: '{{count}} person in this channel: {{names}}', present_other: '{{count}} people in this channel: {{names}}',
      warning: 'Warning (optional)', warningPlaceholder: 'This channel is about to be deleted…', resend: 'Warning sent — send again', post: 'Post the warning',
    },
    view: {
      gone: 'Channel deleted', goneHint: 'This room was deleted. Back to the list.', signInToPost: 'Sign in to post', loadFailed: 'Could not load', loading: 'Loading…',
      noPosts: 'No posts yet', noPostsHint: 'Be the first to post in this channel.', newPost: 'New post', restricted: '{{surface}} restricted',
      gate: 'Minimum rank required: <min>{{min}}</min> · your current rank: <mine>{{mine}}</mine>', settings: 'Settings', leaveVoice: 'Leave voice', joinVoice: 'Join voice', surfaces: 'Channel sections',
      allOff: 'Every section of this channel is turned off.',
    },
  },
};
