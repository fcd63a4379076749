import type { fr } from './fr';

export const de: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Allgemein', aide: 'Hilfe', bugs: 'Fehler', suggestions: 'Vorschläge' },
    categoryCreated: 'Kategorie erstellt', newCategory: 'Neue Kategorie', slug: 'Slug', slugExample: 'turniere_2024', name: 'Name', emoji: 'Emoji', color: 'Farbe', create: 'Erstellen',
    categories: 'Forenkategorien', all: 'Alle', deleteCategory: 'Kategorie {{name}} löschen', emptyFirst: 'Leere die Kategorie, bevor du sie löschst', deleteNamed: '{{name}} löschen',
    topicPublished: 'Thema veröffentlicht', publishFailed: 'Veröffentlichen fehlgeschlagen', newTopic: 'Neues Thema', category: 'Kategorie', title: 'Titel', topicBody: 'Nachricht des Themas', publish: 'Veröffentlichen',
    replyFailed: 'Antworten fehlgeschlagen', pinned: 'Angeheftet', locked: 'Gesperrt', by: 'von <author />', replies: 'Antworten', loading: 'Wird geladen…',
    noReplies: 'Noch keine Antworten — antworte als Erster.', lockedNotice: 'Dieses Thema ist gesperrt — keine neuen Antworten möglich.', yourReply: 'Deine Antwort', reply: 'Antworten',
    categoryDeleted: 'Kategorie gelöscht', deleteFailed: 'Löschen fehlgeschlagen', search: 'Thema suchen', noMatch: 'Kein Thema passt', noTopics: 'Keine Themen',
    noTopicsHint: 'Starte als Erster eine Diskussion — klicke auf „Neues Thema“.', replyCount_one: '{{count}} Antwort', replyCount_other: '{{count}} Antworten', lastReply: 'letzte: {{when}}', pagerLabel: 'Thema/Themen',
    form: {
      slugShort: 'Der Slug braucht mindestens 2 Zeichen.', slugLong: 'Slug zu lang (max. 64 Zeichen).', slugChars: 'Slug: nur a-z, 0-9, Bindestriche und Unterstriche.',
      nameRequired: 'Der Name ist erforderlich.', nameLong: 'Der Name darf 128 Zeichen nicht überschreiten.', emojiLong: 'Das Emoji hat höchstens 8 Zeichen.', colorInvalid: 'Ungültige Farbe (#RGB oder #RRGGBB erwartet).',
    },
    editor: {
      noReceived: 'Keine Emoticons erhalten.', noOwn: 'Keine eigenen Emoticons. Füge welche unter Einstellungen → Emoticons hinzu.', noMatch: 'Kein passendes Emoticon.', mine: 'Meine', received: 'Erhalten',
      searchEmoticon: 'Emoticon suchen', reset: 'Zurücksetzen', colour: 'Textfarbe', highlight: 'Hervorheben', link: 'Link', image: 'Bild (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticons',
      toolbar: 'Formatierung', bold: 'Fett', italic: 'Kursiv', underline: 'Unterstrichen', strike: 'Durchgestrichen', heading: 'Überschrift {{level}}', bulletList: 'Aufzählung', orderedList: 'Nummerierte Liste', table: 'Tabelle einfügen',
      addColumn: '+Spalte', addRow: '+Zeile', deleteColumn: '-Spalte', deleteRow: '-Zeile', deleteTable: '×Tabelle',
      linkAddress: 'Linkadresse', imageAddress: 'Bildadresse', videoAddress: 'Videoadresse', placeholder: 'Schreib deine Nachricht…',
    },
  },
};
