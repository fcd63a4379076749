import type { fr } from './fr';

export const de: typeof fr = {
  groupChannels: {
    filter: { all: 'Alle', text: 'Text', voice: 'Sprache', announcements: 'Ankündigungen' },
    surface: { chat: 'Chat', voice: 'Sprache', stream: 'Stream' },
    perm: { can_view: 'Sehen', can_send: 'Schreiben', can_voice: 'Sprache', can_stream: 'Streamen' },
    newPosts_one: '{{count}} neuer Beitrag', newPosts_other: '{{count}} neue Beiträge', uncategorised: 'Alle Kanäle', orphanCategory: 'Kategorie #{{id}}',
    unavailable: 'Kanäle nicht verfügbar', categoryCreated: 'Kategorie „{{name}}“ erstellt', createRefused: 'Erstellen abgelehnt', category: 'Kategorie', categoryName: 'Name der Kategorie',
    loading: 'Kanäle werden geladen…', groupChannels: 'Kanäle der Gruppe', back: '← Kanäle', typeFilter: 'Kanaltyp', search: 'Kanal suchen', newChannel: 'Neuer Kanal',
    noMatch: 'Kein Kanal passt', noneForFilters: 'Kein Kanal für diese Filter',
    noneHint: 'Erstelle einen Kanal — Text (Ankündigungen, Themen), Sprache (Live-Partien, Watch Party) oder nutze eine Vorlage Gaming / Stream.',
    noDescription: 'Keine Beschreibung.', editNamed: '{{name}} bearbeiten', edit: 'Kanal bearbeiten',
    categoryDeleted: 'Kategorie „{{name}}“ gelöscht', deleteRefused: 'Löschen abgelehnt', moveRefused: 'Verschieben abgelehnt', categories: 'Kategorien', color: 'Farbe', create: 'Erstellen', delete: 'Löschen',
    channels: 'Kanäle', categoryOf: 'Kategorie von {{name}}', noCategory: 'Ohne Kategorie', none: 'Keine Kanäle',
    nameColour: 'Farbe des Namens', defaultColour: 'Standard', namePlaceholder: 'neuer-kanal', noGroup: 'Keine Gruppe ausgewählt', nameShort: 'Kanalname zu kurz (mind. 2 Zeichen)',
    signedOut: 'Du bist nicht angemeldet', created: 'Kanal erstellt', createdReady: '„{{name}}“ ist bereit.', createFailed: 'Erstellen fehlgeschlagen', createTitle: 'Kanal erstellen', name: 'Name',
    savedAs: 'Wird gespeichert als: <name>{{name}}</name>', topic: 'Thema', type: 'Typ', style: 'Stil', edited: 'Kanal geändert', editRefused: 'Änderung abgelehnt', save: 'Speichern',
    emoji: 'Emoji des Kanals', removeEmoji: 'Emoji entfernen', insertEmoji: 'Emoji einfügen',
    settings: {
      updateRefused: 'Aktualisierung abgelehnt', noCustomRoles: 'Keine eigenen Rollen', role: 'Rolle', restricted: 'eingeschränkt', cell: '{{perm}} — {{role}}', loadFailed: 'Einstellungen konnten nicht geladen werden',
      saved: 'Einstellungen gespeichert', saveFailed: 'Speichern fehlgeschlagen', title: 'Kanaleinstellungen — {{name}}', surfaces: 'Bereiche', minimum: 'Mindestrang',
      min: { minRoleRead: 'Chat lesen', minRoleWrite: 'Im Chat schreiben', minRoleVoice: 'Sprachkanal beitreten', minRoleStream: 'Stream starten' },
      perRole: 'Berechtigungen nach Rolle',
      perRoleHint: 'Standardmäßig alle; angehakte Rollen behalten die Fähigkeit ihren Mitgliedern vor. Eigentümer, Admins und Kanalverwalter kommen immer durch.',
      radio: 'Funkeffekt', radioHint: 'Stimmen laufen durch einen Walkie-Talkie-Filter und die Push-to-Talk-Klicks sind im ganzen Raum zu hören.',
    },
    removal: {
      warned: 'Warnung gepostet', warnFailed: 'Warnung nicht möglich', deleted: 'Kanal #{{name}} gelöscht', failed: 'Löschen fehlgeschlagen', title: '#{{name}} löschen',
      confirm: 'Endgültig löschen', nobody: 'Gerade ist niemand da.',
      present_one: '{{count}} Person in diesem Kanal: {{names}}', present_other: '{{count}} Personen in diesem Kanal: {{names}}',
      warning: 'Warnung (optional)', warningPlaceholder: 'Dieser Kanal wird gleich gelöscht…', resend: 'Warnung gesendet — erneut senden', post: 'Warnung posten',
    },
    view: {
      gone: 'Kanal gelöscht', goneHint: 'Dieser Raum wurde gelöscht. Zurück zur Liste.', signInToPost: 'Melde dich an, um zu posten', loadFailed: 'Laden fehlgeschlagen', loading: 'Wird geladen…',
      noPosts: 'Noch keine Beiträge', noPostsHint: 'Poste als Erster in diesem Kanal.', newPost: 'Neuer Beitrag', restricted: 'Bereich {{surface}} eingeschränkt',
      gate: 'Erforderlicher Mindestrang: <min>{{min}}</min> · dein aktueller Rang: <mine>{{mine}}</mine>', settings: 'Einstellungen', leaveVoice: 'Sprache verlassen', joinVoice: 'Sprache beitreten', surfaces: 'Bereiche des Kanals',
      allOff: 'Alle Bereiche dieses Kanals sind deaktiviert.',
    },
  },
};
