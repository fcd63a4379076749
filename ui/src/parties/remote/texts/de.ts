import type { fr } from './fr';

export const de: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Controller', keyboard: 'Tastatur', mouse: 'Maus' },
    systemKeyboard: 'Systemtastatur', systemMouse: 'Systemmaus', user: 'Nutzer {{id}}', userNumber: 'Nutzer #{{id}}', save: 'Speichern',
    hostOnly: 'Treiber, Kill Switch und Injektionsstatus betreffen den Rechner des Hosts: Nur er sieht sie.',
    devices: {
      allowedToast: 'Erlaubt', blockedToast: 'Blockiert', refused: 'Aktion abgelehnt', slotRefused: 'Slot abgelehnt', mergeRefused: 'Zusammenführen abgelehnt', title: 'Geräte & Slots',
      none: 'Noch kein Gerät angemeldet: Gäste melden Tastatur, Maus und Controller an, wenn sie die Partie öffnen.',
      allowed: 'erlaubt', blocked: 'blockiert', pending: 'wartend', slotOf: 'Slot von {{name}}', allowFirst: 'Erlaube zuerst das Gerät', mergeOf: 'Zusammenführen von {{name}}',
      mergeHint: 'Den Slot eines anderen Spielers teilen', solo: 'solo', block: 'Blockieren', reallow: 'Wieder erlauben', allow: 'Erlauben',
    },
    driver: {
      installed: 'ViGEmBus installiert', installFailed: 'Automatische Installation fehlgeschlagen', tryManual: 'Versuche den manuellen Download über den Knopf unten.', title: 'Treiber für virtuelle Controller',
      checking: 'Treiber wird geprüft…', ready: 'ViGEmBus bereit — die Controller der Gäste werden als virtuelle Xbox-360-Pads eingespeist.',
      missing: 'ViGEmBus fehlt: Die Controller der Gäste können nicht eingespeist werden (Tastatur und Maus funktionieren).', install: 'Automatisch installieren (winget)',
      manual: 'Manuell herunterladen', recheck: 'Erneut prüfen',
    },
    kill: {
      cut: 'Eingaben der Gäste gekappt', restored: 'Eingaben der Gäste wieder an', toggleRefused: 'Umschalten abgelehnt', shortcutSaved: 'Tastenkürzel gespeichert', shortcutOff: 'Tastenkürzel deaktiviert',
      shortcutRefused: 'Tastenkürzel abgelehnt', title: 'Globaler Kill Switch', unknown: 'Zustand unbekannt', active: 'AKTIV (Eingaben gekappt)', inactive: 'inaktiv', restore: 'Wieder einschalten', cutButton: 'Kappen',
      shortcut: 'Systemkürzel', shortcutExample: 'z. B. CommandOrControl+Shift+K', shortcutHint: 'Das Kürzel wirkt auch, wenn das Spiel den Fokus hat; leer wird es entfernt.',
    },
    live: {
      title: 'Live-Ereignisse', none: 'Noch keine Eingabe empfangen.', buttons: 'Tasten', axes: 'Achsen', keys: 'Tasten', mouse: 'Maus',
      events_one: '{{count}} Ereignis', events_other: '{{count}} Ereignisse', from: ' · von {{name}}',
    },
    health: {
      relaunchCancelled: 'Neustart als Admin abgebrochen', title: 'Injektionsstatus', injected: 'Eingespeist: <n>{{n}}</n>', errors: 'Fehler: <n>{{n}}</n>', lastError: 'Letzter Fehler: {{error}}',
      dropped: 'Eingaben kommen an, aber keine wird eingespeist: Erlaube das Gerät des Gastes und gib ihm einen Slot (P1 bis P8).',
      elevation: 'Die Eingaben gehen raus, doch das System ignoriert die für ein als Administrator gestartetes Spiel, solange Qu3nzo es nicht ist.', relaunch: 'Als Administrator neu starten',
    },
    audit: { title: 'Audit-Log (24 h aufbewahrt)', refresh: 'Aktualisieren', none: 'Keine Aktion in den letzten 24 h aufgezeichnet.' },
    capture: {
      notAllowed: 'Bitte den Host, deine Tastatur/Maus zu erlauben, um mitzuspielen.', slots: 'Tastatur {{keyboard}} · Maus {{mouse}}', click: 'Klicke, um Tastatur/Maus zu erfassen',
      captured: 'Eingaben erfasst', escape: '{{slots}} · Esc zum Beenden', release: 'Esc zum Freigeben', joinVoice: 'Tritt der Sprache bei, um deine Eingaben an den Host zu senden.',
      lockRefused: 'Der Browser verweigert das Sperren des Zeigers.',
    },
  },
};
