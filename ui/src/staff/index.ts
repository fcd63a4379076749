// The staff area as the shell sees it: the administration consoles.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';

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

// Its section of the settings screen: the user's own support tickets.
registerSlot('settings', { id: 'tickets', load: () => import('./support/TicketsSection').then((m) => m.TicketsSection) });

// The report dialog of the content the other areas show.
registerSlot('reportDialog', { id: 'report', load: () => import('./report').then((m) => m.ReportDialog) });

// What the other areas read of this one.

// Helpers
export { streamEvidence, voiceEvidence } from './evidence/reportEvidence';

// Types
export type { ServedSectionProps } from './console/panels';
