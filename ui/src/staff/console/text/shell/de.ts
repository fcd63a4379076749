export const de = {
  adminShell: {
    title: 'Admin',
    restricted: 'Eingeschränkter Zugang',
    subtitle: 'Eingeschränkter Zugang · Nur Qu3nzo-Staff',
    subtitleMobile: 'Nur Staff',
    deniedTitle: 'Qu3nzo-Staff-Zugang erforderlich',
    deniedBody: 'Die Admin-Shell ist dem Qu3nzo-Staff vorbehalten (Moderation, Admin, Super-Admin, Owner).',
    menuFooter: 'Phase 16 · {{count}} Bereiche',
    menuLabel: 'Bereiche der Konsole',
    env: {
      toPreprod: 'Umgebung: Prod → Preprod',
      toProd: 'Umgebung: Preprod → Prod',
      confirmPreprod: 'PREPROD-Fenster öffnen? Die Prod bleibt daneben geöffnet.',
      confirmProd: 'PROD-Fenster öffnen? Die Preprod bleibt daneben geöffnet.',
      launched: '{{env}}-Fenster gestartet',
      failed: '{{env}} konnte nicht gestartet werden',
    },
    log: {
      button: 'Audit-Log',
      title: 'Lokale Aktionen',
      clear: 'Leeren',
      confirmClear: '{{count}} Audit-Einträge löschen?',
      empty: 'Keine Aktion erfasst – löse zum Testen einen Bereichshelfer aus.',
      target: 'Ziel: {{target}}',
      close: 'Schließen',
    },
    placeholder: {
      title: 'Bereich in Vorbereitung',
      body: 'Die konkrete Oberfläche kommt in Schritt {{step}} (Plan v13). Diese Shell ist bereit für die Komponenten.',
      testAction: 'Testaktion erfassen',
      testSummary: 'Test {{label}} · allgemeine Aktion',
    },
    sec: {
      users: {
        label: 'Nutzer',
        short: 'Nutzer',
        description: 'Konten, Stufen, Staff-Rollen, Vertrauen, Banns und Sanktionen.',
      },
      groups: {
        label: 'Gruppen & Vereine',
        short: 'Gruppen',
        description: 'Gruppen, Sichtbarkeit, Eigentum und Anfragen auf Offiziell.',
      },
      content: {
        label: 'Inhaltsmoderation',
        short: 'Inhalte',
        description: 'Warteschlange vor der Veröffentlichung, Meldungen, Einsprüche und Sanktionen.',
      },
      banishments: {
        label: 'Banns',
        short: 'Banns',
        description: 'Alle Banns pro Spieler: Kanal, Gruppe, Konto.',
      },
      tickets: {
        label: 'Tickets',
        short: 'Tickets',
        description: 'Echte Meldungen und Support-Tickets.',
      },
      streams: {
        label: 'Stream-Moderation',
        short: 'Streams',
        description: 'Livestreams, globaler Chat und Raid-Blocker.',
      },
      health: {
        label: 'Systemzustand',
        short: 'Zustand',
        description: 'Echtzeit-Metriken, Speicher, Flags, Rundsendungen und Umgebungen.',
      },
      backups: {
        label: 'Backups & Logs',
        short: 'Backups',
        description: 'Snapshots, Logs und Export des Audit-Trails.',
      },
      policy: {
        label: 'Moderationsrichtlinie',
        short: 'Richtlinie',
        description: 'Inhaltskategorien, Simulator und verbotene Wörter.',
      },
      antiabuse: {
        label: 'Anti-Missbrauch',
        short: 'AntiBot',
        description: 'Verborgene Konten, Sybil-Ringe und Anti-Bot-Werte.',
      },
      ads: {
        label: 'Werbekunden',
        short: 'Werbung',
        description: 'Prüfung der Werbekunden und Kategorienkatalog.',
      },
      offers: {
        label: 'Werbeangebote',
        short: 'Angebote',
        description: 'Den Streamern angebotene Angebote.',
      },
      audit: {
        label: 'Audit-Log (live)',
        short: 'Audit',
        description: 'Der Audit-Trail der Staff-Aktionen auf dem Server.',
      },
      stats: {
        label: 'Statistiken',
        short: 'Statistik',
        description: 'Aktivität, Trends und Nutzerwege.',
      },
      financing: {
        label: 'Finanzierung',
        short: 'Finanzen',
        description: 'Werbeeinnahmen, Auszahlungen und Abos.',
      },
      minigames: {
        label: 'Minispiele',
        short: 'Spiele',
        description: 'Runden, Spieler und Punktzahlen der Minispiele.',
      },
      investigations: {
        label: 'Ermittlungen',
        short: 'Ermittlung',
        description: 'Verstöße, Akten, rückwirkender Scan und Medienprüfung.',
      },
      media: {
        label: 'Medienspeicher',
        short: 'Medien',
        description: 'Veröffentlichte Medien und Speicher pro Nutzer.',
      },
      bugs: {
        label: 'Bugs',
        short: 'Bugs',
        description: 'Automatisch erfasste Bugs.',
      },
      display: {
        label: 'Anzeige',
        short: 'Anzeige',
        description: 'Vordefinierte Fenstergrößen zum Prüfen des Layouts.',
      },
    },
  },
};
