import type { fr } from './fr';

export const en: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'General', aide: 'Help', bugs: 'Bugs', suggestions: 'Suggestions' },
    categoryCreated: 'Category created', newCategory: 'New category', slug: 'Slug', slugExample: 'tournaments_2024', name: 'Name', emoji: 'Emoji', color: 'Colour', create: 'Create',
    categories: 'Forum categories', all: 'All', deleteCategory: 'Delete the category {{name}}', emptyFirst: 'Empty the category before deleting it', deleteNamed: 'Delete {{name}}',
    topicPublished: 'Topic published', publishFailed: 'Could not publish', newTopic: 'New topic', category: 'Category', title: 'Title', topicBody: 'Topic message', publish: 'Publish',
    replyFailed: 'Could not reply', pinned: 'Pinned', locked: 'Locked', by: 'by <author />', replies: 'Replies', loading: 'Loading…',
    noReplies: 'No replies yet — be the first to answer.', lockedNotice: 'This topic is locked — no new replies.', yourReply: 'Your reply', reply: 'Reply',
    categoryDeleted: 'Category deleted', deleteFailed: 'Could not delete', search: 'Search topics', noMatch: 'No topic matches', noTopics: 'No topics',
    noTopicsHint: 'Be the first to start a discussion — click “New topic”.', replyCount_one: '{{count}} reply', replyCount_other: '{{count}} replies', lastReply: 'last: {{when}}', pagerLabel: 'topic(s)',
    form: {
      slugShort: 'The slug needs at least 2 characters.', slugLong: 'Slug too long (64 characters max).', slugChars: 'Slug: a-z, 0-9, hyphens and underscores only.',
      nameRequired: 'The name is required.', nameLong: 'The name cannot exceed 128 characters.', emojiLong: 'The emoji is 8 characters at most.', colorInvalid: 'Invalid colour (#RGB or #RRGGBB expected).',
    },
    editor: {
      noReceived: 'No emoticons received.', noOwn: 'No custom emoticons. Add some in Settings → Emoticons.', noMatch: 'No matching emoticon.', mine: 'Mine', received: 'Received',
      searchEmoticon: 'Search emoticons', reset: 'Reset', colour: 'Text colour', highlight: 'Highlight', link: 'Link', image: 'Image (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatting', bold: 'Bold', italic: 'Italic', underline: 'Underline', strike: 'Strikethrough', heading: 'Heading {{level}}', bulletList: 'Bulleted list', orderedList: 'Numbered list', table: 'Insert a table',
      addColumn: '+col', addRow: '+row', deleteColumn: '-col', deleteRow: '-row', deleteTable: '×table',
      linkAddress: 'Link address', imageAddress: 'Image address', videoAddress: 'Video address', placeholder: 'Write your message…',
    },
  },
};
