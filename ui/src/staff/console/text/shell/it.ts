export const it = {
  adminShell: {
    title: 'Admin',
    restricted: 'Accesso riservato',
    subtitle: 'Accesso riservato · Solo staff Qu3nzo',
    subtitleMobile: 'Solo staff',
    deniedTitle: 'Serve l\'accesso staff Qu3nzo',
    deniedBody: 'L\'Admin Shell è riservata allo staff Qu3nzo (Moderazione, Admin, Super Admin, Owner).',
    menuFooter: 'Fase 16 · {{count}} sezioni',
    menuLabel: 'Sezioni della console',
    env: {
      toPreprod: 'Env: prod → Preprod',
      toProd: 'Env: preprod → Prod',
      confirmPreprod: 'Aprire la finestra PREPROD? La prod resterà aperta accanto.',
      confirmProd: 'Aprire la finestra PROD? La preprod resterà aperta accanto.',
      launched: 'Finestra {{env}} avviata',
      failed: 'Impossibile avviare {{env}}',
    },
    log: {
      button: 'Audit log',
      title: 'Azioni locali',
      clear: 'Svuota',
      confirmClear: 'Cancellare {{count}} voci di audit?',
      empty: 'Nessuna azione registrata — avvia un helper di sezione per provare.',
      target: 'destinatario: {{target}}',
      close: 'Chiudi',
    },
    placeholder: {
      title: 'Sezione in preparazione',
      body: 'L\'interfaccia vera e propria sarà aggiunta al passo {{step}} (piano v13). Questa shell è pronta ad accogliere i componenti.',
      testAction: 'Registra un\'azione di prova',
      testSummary: 'Prova {{label}} · azione generica',
    },
    sec: {
      users: {
        label: 'Utenti',
        short: 'Utenti',
        description: 'Account, livelli, ruoli staff, fiducia, ban e sanzioni.',
      },
      groups: {
        label: 'Gruppi e associazioni',
        short: 'Gruppi',
        description: 'Gruppi, visibilità, proprietà e richieste Ufficiale.',
      },
      content: {
        label: 'Moderazione contenuti',
        short: 'Contenuti',
        description: 'Coda di pre-pubblicazione, segnalazioni, ricorsi e sanzioni.',
      },
      banishments: {
        label: 'Ban',
        short: 'Ban',
        description: 'Tutti i ban per giocatore: canale, gruppo, account.',
      },
      tickets: {
        label: 'Ticket',
        short: 'Ticket',
        description: 'Segnalazioni reali e ticket di supporto.',
      },
      streams: {
        label: 'Moderazione stream',
        short: 'Stream',
        description: 'Live, chat globale e blocchi anti-raid.',
      },
      health: {
        label: 'System Health',
        short: 'Health',
        description: 'Metriche in tempo reale, archiviazione, flag, broadcast e ambienti.',
      },
      backups: {
        label: 'Backup e log',
        short: 'Backup',
        description: 'Snapshot, log ed esportazione della traccia di audit.',
      },
      policy: {
        label: 'Politica di moderazione',
        short: 'Policy',
        description: 'Categorie di contenuto, simulatore e parole vietate.',
      },
      antiabuse: {
        label: 'Anti-abuso',
        short: 'AntiBot',
        description: 'Account in shadowban, reti Sybil e punteggi anti-bot.',
      },
      ads: {
        label: 'Inserzionisti',
        short: 'Ads',
        description: 'Revisione degli inserzionisti e catalogo delle categorie.',
      },
      offers: {
        label: 'Offerte pubblicitarie',
        short: 'Offerte',
        description: 'Offerte proposte agli streamer.',
      },
      audit: {
        label: 'Audit log (live)',
        short: 'Audit',
        description: 'La traccia di audit delle azioni dello staff sul server.',
      },
      stats: {
        label: 'Statistiche',
        short: 'Stats',
        description: 'Attività, tendenze e percorsi degli utenti.',
      },
      financing: {
        label: 'Finanziamenti',
        short: 'Finanze',
        description: 'Ricavi pubblicitari, pagamenti e abbonamenti.',
      },
      minigames: {
        label: 'Minigiochi',
        short: 'Giochi',
        description: 'Partite, giocatori e punteggi dei minigiochi.',
      },
      investigations: {
        label: 'Indagini',
        short: 'Indagine',
        description: 'Violazioni, fascicoli, scansione retroattiva e revisione dei media.',
      },
      media: {
        label: 'Archiviazione media',
        short: 'Media',
        description: 'Media pubblicati e spazio per utente.',
      },
      bugs: {
        label: 'Bug',
        short: 'Bug',
        description: 'Bug catturati automaticamente.',
      },
      display: {
        label: 'Visualizzazione',
        short: 'Display',
        description: 'Dimensioni di finestra predefinite per verificare l\'impaginazione.',
      },
    },
  },
};
