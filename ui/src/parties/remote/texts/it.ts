import type { fr } from './fr';

export const it: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Controller', keyboard: 'Tastiera', mouse: 'Mouse' },
    systemKeyboard: 'Tastiera di sistema', systemMouse: 'Mouse di sistema', user: 'Utente {{id}}', userNumber: 'utente #{{id}}', save: 'Salva',
    hostOnly: "Il driver, il kill switch e lo stato dell'iniezione riguardano la macchina dell'host: solo lui li vede.",
    devices: {
      allowedToast: 'Autorizzato', blockedToast: 'Bloccato', refused: 'Azione rifiutata', slotRefused: 'Slot rifiutato', mergeRefused: 'Unione rifiutata', title: 'Periferiche e slot',
      none: 'Nessuna periferica annunciata per ora: gli ospiti annunciano tastiera, mouse e controller aprendo la partita.',
      allowed: 'autorizzato', blocked: 'bloccato', pending: 'in attesa', slotOf: 'Slot di {{name}}', allowFirst: 'Autorizza prima il dispositivo', mergeOf: 'Unione di {{name}}',
      mergeHint: "Condividere lo slot di un altro giocatore", solo: 'solo', block: 'Blocca', reallow: 'Riautorizza', allow: 'Autorizza',
    },
    driver: {
      installed: 'ViGEmBus installato', installFailed: 'Installazione automatica non riuscita', tryManual: 'Prova il download manuale con il pulsante qui sotto.', title: 'Driver dei controller virtuali',
      checking: 'Verifica del driver…', ready: 'ViGEmBus pronto — i controller degli ospiti sono iniettati come Xbox 360 virtuali.',
      missing: 'ViGEmBus assente: i controller degli ospiti non possono essere iniettati (tastiera e mouse funzionano).', install: 'Installa automaticamente (winget)',
      manual: 'Scarica manualmente', recheck: 'Verifica di nuovo',
    },
    kill: {
      cut: 'Input degli ospiti interrotti', restored: 'Input degli ospiti riattivati', toggleRefused: 'Commutazione rifiutata', shortcutSaved: 'Scorciatoia salvata', shortcutOff: 'Scorciatoia disattivata',
      shortcutRefused: 'Scorciatoia rifiutata', title: 'Kill switch globale', unknown: 'stato sconosciuto', active: 'ATTIVO (input interrotti)', inactive: 'inattivo', restore: 'Riattiva', cutButton: 'Interrompi',
      shortcut: 'Scorciatoia di sistema', shortcutExample: 'es.: CommandOrControl+Shift+K', shortcutHint: 'La scorciatoia funziona anche quando il gioco ha il focus; se vuota, viene rimossa.',
    },
    live: {
      title: 'Eventi in diretta', none: 'Nessun input ricevuto per ora.', buttons: 'pulsanti', axes: 'assi', keys: 'tasti', mouse: 'mouse',
      events_one: '{{count}} evento', events_other: '{{count}} eventi', from: ' · da {{name}}',
    },
    health: {
      relaunchCancelled: 'Riavvio come amministratore annullato', title: "Stato dell'iniezione", injected: 'Iniettati: <n>{{n}}</n>', errors: 'Errori: <n>{{n}}</n>', lastError: 'Ultimo errore: {{error}}',
      dropped: "Gli input arrivano ma nessuno viene iniettato: autorizza il dispositivo dell'ospite e dagli uno slot (da P1 a P8).",
      elevation: 'Gli input partono, ma il sistema ignora quelli diretti a un gioco avviato come amministratore finché Qu3nzo non lo è.', relaunch: 'Riavvia come amministratore',
    },
    audit: { title: 'Registro di audit (conservato 24 h)', refresh: 'Aggiorna', none: 'Nessuna azione registrata nelle ultime 24 h.' },
    capture: {
      notAllowed: "Chiedi all'host di autorizzare tastiera/mouse per interagire.", slots: 'Tastiera {{keyboard}} · Mouse {{mouse}}', click: 'Clicca per catturare tastiera/mouse',
      captured: 'Input catturati', escape: '{{slots}} · Esc per uscire', release: 'Esc per rilasciare', joinVoice: "Entra in vocale per inviare i tuoi input all'host.",
      lockRefused: 'Il browser rifiuta di bloccare il puntatore.',
    },
  },
};
