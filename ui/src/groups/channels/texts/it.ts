import type { fr } from './fr';

export const it: typeof fr = {
  groupChannels: {
    filter: { all: 'Tutti', text: 'Testo', voice: 'Vocale', announcements: 'Annunci' },
    surface: { chat: 'Chat', voice: 'Vocale', stream: 'Stream' },
    perm: { can_view: 'Vedere', can_send: 'Scrivere', can_voice: 'Vocale', can_stream: 'Trasmettere' },
    newPosts_one: '{{count}} nuovo post', newPosts_other: '{{count}} nuovi post', uncategorised: 'Tutti i canali', orphanCategory: 'Categoria #{{id}}',
    unavailable: 'Canali non disponibili', categoryCreated: 'Categoria «{{name}}» creata', createRefused: 'Creazione rifiutata', category: 'Categoria', categoryName: 'Nome della categoria',
    loading: 'Caricamento dei canali…', groupChannels: 'Canali del gruppo', back: '← Canali', typeFilter: 'Tipo di canale', search: 'Cerca un canale', newChannel: 'Nuovo canale',
    noMatch: 'Nessun canale corrisponde', noneForFilters: 'Nessun canale per questi filtri',
    noneHint: 'Crea un canale — testo (annunci, argomenti), vocale (partite live, watch party) o usa un modello Gaming / Stream.',
    noDescription: 'Nessuna descrizione.', editNamed: 'Modifica {{name}}', edit: 'Modifica il canale',
    categoryDeleted: 'Categoria «{{name}}» eliminata', deleteRefused: 'Eliminazione rifiutata', moveRefused: 'Spostamento rifiutato', categories: 'Categorie', color: 'Colore', create: 'Crea', delete: 'Elimina',
    channels: 'Canali', categoryOf: 'Categoria di {{name}}', noCategory: 'Senza categoria', none: 'Nessun canale',
    nameColour: 'Colore del nome', defaultColour: 'Predefinito', namePlaceholder: 'nuovo-canale', noGroup: 'Nessun gruppo selezionato', nameShort: 'Nome del canale troppo corto (min. 2 caratteri)',
    signedOut: 'Non hai effettuato l’accesso', created: 'Canale creato', createdReady: '«{{name}}» è pronto.', createFailed: 'Creazione non riuscita', createTitle: 'Crea un canale', name: 'Nome',
    savedAs: 'Sarà salvato come: <name>{{name}}</name>', topic: 'Argomento', type: 'Tipo', style: 'Stile', edited: 'Canale modificato', editRefused: 'Modifica rifiutata', save: 'Salva',
    emoji: 'Emoji del canale', removeEmoji: "Rimuovi l'emoji", insertEmoji: 'Inserisci un emoji',
    settings: {
      updateRefused: 'Aggiornamento rifiutato', noCustomRoles: 'Nessun ruolo personalizzato', role: 'Ruolo', restricted: 'limitato', cell: '{{perm}} — {{role}}', loadFailed: 'Impossibile caricare le impostazioni',
      saved: 'Impostazioni salvate', saveFailed: 'Salvataggio non riuscito', title: 'Impostazioni del canale — {{name}}', surfaces: 'Sezioni', minimum: 'Grado minimo',
      min: { minRoleRead: 'Leggere la chat', minRoleWrite: 'Scrivere nella chat', minRoleVoice: 'Entrare in vocale', minRoleStream: 'Avviare uno stream' },
      perRole: 'Permessi per ruolo',
      perRoleHint: 'Di default tutti; spuntare dei ruoli riserva la capacità ai loro membri. Il proprietario, gli admin e i gestori dei canali passano sempre.',
      radio: 'Effetto radio', radioHint: 'Le voci passano per un filtro walkie-talkie e i clic del push-to-talk si sentono in tutta la stanza.',
    },
    removal: {
      warned: 'Avviso pubblicato', warnFailed: 'Impossibile pubblicare l’avviso', deleted: 'Canale #{{name}} eliminato', failed: 'Eliminazione non riuscita', title: 'Elimina #{{name}}',
      confirm: 'Elimina definitivamente', nobody: 'Al momento non c’è nessuno.',
      present_one: '{{count}} persona in questo canale: {{names}}', present_other: '{{count}} persone in questo canale: {{names}}',
      warning: 'Avviso (facoltativo)', warningPlaceholder: 'Questo canale sta per essere eliminato…', resend: 'Avviso inviato — invia di nuovo', post: 'Pubblica l’avviso',
    },
    view: {
      gone: 'Canale eliminato', goneHint: 'Questa stanza è stata eliminata. Ritorno all’elenco.', signInToPost: 'Accedi per pubblicare', loadFailed: 'Caricamento non riuscito', loading: 'Caricamento…',
      noPosts: 'Ancora nessun post', noPostsHint: 'Sii il primo a pubblicare in questo canale.', newPost: 'Nuovo post', restricted: 'Sezione {{surface}} limitata',
      gate: 'Grado minimo richiesto: <min>{{min}}</min> · il tuo grado attuale: <mine>{{mine}}</mine>', settings: 'Impostazioni', leaveVoice: 'Esci dalla vocale', joinVoice: 'Entra in vocale', surfaces: 'Sezioni del canale',
      allOff: 'Tutte le sezioni di questo canale sono disattivate.',
    },
  },
};
