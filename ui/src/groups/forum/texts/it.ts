import type { fr } from './fr';

export const it: typeof fr = {
  groupForum: {
    defaultCategory: { general: 'Generale', aide: 'Aiuto', bugs: 'Bug', suggestions: 'Suggerimenti' },
    categoryCreated: 'Categoria creata', newCategory: 'Nuova categoria', slug: 'Slug', slugExample: 'tornei_2024', name: 'Nome', emoji: 'Emoji', color: 'Colore', create: 'Crea',
    categories: 'Categorie del forum', all: 'Tutti', deleteCategory: 'Elimina la categoria {{name}}', emptyFirst: 'Svuota la categoria prima di eliminarla', deleteNamed: 'Elimina {{name}}',
    topicPublished: 'Discussione pubblicata', publishFailed: 'Pubblicazione non riuscita', newTopic: 'Nuova discussione', category: 'Categoria', title: 'Titolo', topicBody: 'Messaggio della discussione', publish: 'Pubblica',
    replyFailed: 'Risposta non riuscita', pinned: 'Fissata', locked: 'Bloccata', by: 'di <author />', replies: 'Risposte', loading: 'Caricamento…',
    noReplies: 'Ancora nessuna risposta — sii il primo a rispondere.', lockedNotice: 'Questa discussione è bloccata — nessuna nuova risposta possibile.', yourReply: 'La tua risposta', reply: 'Rispondi',
    categoryDeleted: 'Categoria eliminata', deleteFailed: 'Eliminazione non riuscita', search: 'Cerca una discussione', noMatch: 'Nessuna discussione corrisponde', noTopics: 'Nessuna discussione',
    noTopicsHint: 'Sii il primo ad avviare una discussione — clicca su «Nuova discussione».', replyCount_one: '{{count}} risposta', replyCount_other: '{{count}} risposte', lastReply: 'ultima: {{when}}', pagerLabel: 'discussione/i',
    form: {
      slugShort: 'Lo slug deve avere almeno 2 caratteri.', slugLong: 'Slug troppo lungo (max 64 caratteri).', slugChars: 'Slug: solo a-z, 0-9, trattini e trattini bassi.',
      nameRequired: 'Il nome è obbligatorio.', nameLong: 'Il nome non può superare 128 caratteri.', emojiLong: "L'emoji ha al massimo 8 caratteri.", colorInvalid: 'Colore non valido (atteso #RGB o #RRGGBB).',
    },
    editor: {
      noReceived: 'Nessuna emoticon ricevuta.', noOwn: 'Nessuna emoticon personale. Aggiungine in Impostazioni → Emoticon.', noMatch: 'Nessuna emoticon corrispondente.', mine: 'Mie', received: 'Ricevute',
      searchEmoticon: "Cerca un'emoticon", reset: 'Reimposta', colour: 'Colore del testo', highlight: 'Evidenzia', link: 'Link', image: 'Immagine (URL)', video: 'Video (YouTube/Twitch)', emoticons: 'Emoticon',
      toolbar: 'Formattazione', bold: 'Grassetto', italic: 'Corsivo', underline: 'Sottolineato', strike: 'Barrato', heading: 'Titolo {{level}}', bulletList: 'Elenco puntato', orderedList: 'Elenco numerato', table: 'Inserisci una tabella',
      addColumn: '+col', addRow: '+riga', deleteColumn: '-col', deleteRow: '-riga', deleteTable: '×tabella',
      linkAddress: 'Indirizzo del link', imageAddress: "Indirizzo dell'immagine", videoAddress: 'Indirizzo del video', placeholder: 'Scrivi il tuo messaggio…',
    },
  },
};
