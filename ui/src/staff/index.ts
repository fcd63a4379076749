// The staff area as the shell sees it: the administration consoles.
import { defineArea, lazyScreen } from '../shell/areas/define';

export const staff = defineArea({
  name: 'staff',
  screens: {
    AdminShell: lazyScreen(() => import('./screens/AdminShell'), 'AdminShell'),
    Verifications: lazyScreen(() => import('./screens/Verifications'), 'Verifications'),
  },
  views: {
    verifications: { title: 'Vérifications · Admin', screen: 'Verifications' },
    admin: { title: 'Admin', screen: 'AdminShell' },
  },
});

// What the other areas read of this one.

// Helpers
export { streamEvidence, voiceEvidence } from './evidence/reportEvidence';
export { BODY_MAX, SUBJECT_MAX, TICKET_TYPES, capText, submitTicket, ticketStatus, ticketTime, ticketType } from './support/tickets';

// Types
export type { FormRefusal } from './support/tickets';
