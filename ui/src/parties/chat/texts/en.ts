import type { fr } from './fr';

export const en: typeof fr = {
  partyChat: {
    defaultChannel: { general: 'general', generalVoice: 'General voice', generalStream: 'General stream' },
    kind: { hybrid: 'Room', text: 'Text', voice: 'Voice', stream: 'Stream', dedicated: 'Dedicated', system: 'System' },
    swatch: {
      auto: 'Auto', blanc: 'White', argent: 'Silver', doux: 'Soft', faible: 'Faint', hot: 'Hot', rouge: 'Red', rose: 'Pink', magenta: 'Magenta', orange: 'Orange', or: 'Gold', jaune: 'Yellow',
      lime: 'Lime', acide: 'Acid', menthe: 'Mint', teal: 'Teal', cyan: 'Cyan', glace: 'Ice', royal: 'Royal', indigo: 'Indigo', violet: 'Violet', mauve: 'Mauve', aucun: 'None', bleu: 'Blue',
      vert: 'Green', ardoise: 'Slate',
    },
    tooLong: 'Message too long ({{max}} characters max)', writeForbidden: 'Writing is not allowed in this room', sendRefused: 'Sending refused', deleteAsk: 'Delete this message?',
    deleteRefused: 'Deletion refused', empty: 'No messages — be the first to write here.', reportTitle: 'Report the message', editRefused: 'Change refused', edited: '(edited)',
    replyMessage: 'message', replyDeleted: 'deleted message', deleted: 'Message deleted.', reply: 'Reply', edit: 'Edit', delete: 'Delete', report: 'Report',
    composer: {
      readFailed: 'Could not read the file', linkPrompt: 'Link URL', notImage: 'File not supported (an image is expected)', signedOut: 'Not signed in', emptyAnswer: 'Empty answer',
      uploadRefused: 'Image upload refused', replyingTo: 'Replying to <name>{{name}}</name>', cancelReply: 'Cancel the reply', toolbar: 'Formatting', bold: 'Bold (Ctrl/Cmd+B)',
      italic: 'Italic (Ctrl/Cmd+I)', underline: 'Underline (Ctrl/Cmd+U)', colour: 'Text colour', highlight: 'Highlight', link: 'Link (Ctrl/Cmd+K)', emoji: 'Insert an emoji',
      image: 'Image', message: 'Message', placeholder: 'Write a message…', send: 'Send', tooLong: 'Too long ({{max}} characters of HTML max)',
    },
  },
};
