import type { fr } from './fr';

export const de: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Eigentümer', admin: 'Admin', moderator: 'Moderator', member: 'Mitglied' },
    bit: {
      admin: { label: 'ADMIN', help: 'Setzt alle Berechtigungen außer Kraft' }, manageRoles: { label: 'Rollen verwalten', help: 'Rollen erstellen / ändern / zuweisen' },
      manageChannels: { label: 'Kanäle verwalten', help: 'Kanäle erstellen / umbenennen / löschen' }, manageServer: { label: 'Server verwalten', help: 'Die RCON-Einstellungen eines dedizierten Kanals ändern' },
      console: { label: 'Konsole sehen', help: 'Die Live-RCON-Konsole öffnen (lesen/Befehle)' }, kick: { label: 'Rauswerfen', help: 'Ein Mitglied aus der Partie werfen' },
      write: { label: 'Schreiben', help: 'Nachrichten in Textkanälen senden' }, speak: { label: 'Sprechen', help: 'In Sprachkanälen sprechen' },
    },
    cap: { can_view: 'Sehen', can_send: 'Schreiben', can_voice: 'Sprache', can_stream: 'Streamen' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Mitglied', custom: 'Eigene', title: 'Qu3nzo-Rang (Mitglied der Partie)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Aktualisierung abgelehnt', role: 'Rolle', restricted: 'eingeschränkt', hostKeepsAdmin: 'Der Host muss ADMIN behalten', title: 'Berechtigungen — #{{name}}',
    hint: 'Standard = alle. Hake eine oder mehrere Rollen für eine Fähigkeit an → nur ihre Träger erhalten sie. Owner, Admin und „Kanäle verwalten“ kommen immer durch.',
    noRoles: 'Keine Rollen. Erstelle Rollen im Tab „Rollen“, um den Zugriff einzuschränken.',
  },
};
