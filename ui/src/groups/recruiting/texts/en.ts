import type { fr } from './fr';

export const en: typeof fr = {
  groupRecruiting: {
    offersUnavailable: 'Offers unavailable', applied: 'Application sent', applyFailed: 'Could not apply', applyTo: 'Apply: {{title}}', apply: 'Apply',
    message: 'Message (optional)', send: 'Send', closed: 'Closed', title: 'Recruiting', hasApplied: 'Applied', titleRequired: 'A title is required', published: 'Offer published',
    newOfferTitle: 'New recruiting offer', offerTitle: 'Title', role: 'Role wanted', description: 'Description', publish: 'Publish',
    applicationsUnavailable: 'Applications unavailable', accepted: 'Applicant accepted', refused: 'Application declined', decideFailed: 'Could not decide', offerClosed: 'Offer closed',
    closeFailed: 'Could not close', applications_one: '{{count}} application', applications_other: '{{count}} applications', close: 'Close', noApplications: 'No pending applications.',
    accept: 'Accept', refuse: 'Decline', signIn: 'Sign in', signInHint: 'Recruiting needs an active session.', newOffer: 'New offer', loading: 'Loading…',
    none: 'No recruiting offers',
  },
};
