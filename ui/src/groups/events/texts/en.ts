import type { fr } from './fr';

export const en: typeof fr = {
  groupEvents: {
    category: { meetup: 'Meetup', tournament: 'Tournament', 'watch-party': 'Watch party', stream: 'Stream', association: 'Association' },
    answer: { accepted: 'I’m coming', maybe: 'Maybe', declined: 'No' },
    form: { titleMissing: 'Give it a title.', startMissing: 'Pick a start date.', startInvalid: 'Invalid start date.', signIn: 'Sign in.', title: 'Title', start: 'Start', type: 'Type', place: 'Place', description: 'Description' },
    created: 'Event created', newEvent: 'New event', create: 'Create', confirmed_one: '{{count}} confirmed', confirmed_other: '{{count}} confirmed', by: 'by {{name}}', yourAnswer: 'Your answer',
    answerFailed: 'Could not answer', title: 'Events', loadFailed: 'Could not load', loading: 'Loading…', none: 'No upcoming events',
    noneHint: 'Create the group’s first event — it will show in the calendar and remind the members on the day.', reminderTitle: 'Today: {{title}}',
  },
};
