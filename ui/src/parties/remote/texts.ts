// Texts of remote play: the guests' devices and slots, the host's driver,
// kill switch, live input and injection health, the audit, and the guest's
// input capture.
export const fr = {
  partyRemote: {
    kind: { gamepad: 'Manette', keyboard: 'Clavier', mouse: 'Souris' },
    systemKeyboard: 'Clavier système', systemMouse: 'Souris système', user: 'User {{id}}', userNumber: 'user #{{id}}', save: 'Enregistrer',
    hostOnly: "Le pilote, le kill switch et la santé de l'injection concernent la machine du host : lui seul les voit.",
    devices: {
      allowedToast: 'Autorisé', blockedToast: 'Bloqué', refused: 'Action refusée', slotRefused: 'Slot refusé', mergeRefused: 'Fusion refusée', title: 'Périphériques & slots',
      none: "Aucun périphérique annoncé pour l'instant : les guests annoncent leur clavier, leur souris et leurs manettes en ouvrant la partie.",
      allowed: 'autorisé', blocked: 'bloqué', pending: 'en attente', slotOf: 'Slot de {{name}}', allowFirst: "Autorise d'abord le device", mergeOf: 'Fusion de {{name}}',
      mergeHint: "Partager le slot d'un autre joueur", solo: 'solo', block: 'Bloquer', reallow: 'Réautoriser', allow: 'Autoriser',
    },
    driver: {
      installed: 'ViGEmBus installé', installFailed: 'Installation auto échouée', tryManual: 'Tente le téléchargement manuel via le bouton ci-dessous.', title: 'Pilote de manettes virtuelles',
      checking: 'Vérification du pilote…', ready: 'ViGEmBus prêt — les manettes guests sont injectées comme Xbox 360 virtuels.',
      missing: 'ViGEmBus absent : les manettes des guests ne peuvent pas être injectées (clavier et souris fonctionnent).', install: 'Installer auto (winget)',
      manual: 'Télécharger manuellement', recheck: 'Re-vérifier',
    },
    kill: {
      cut: 'Inputs guests coupés', restored: 'Inputs guests réactivés', toggleRefused: 'Toggle refusé', shortcutSaved: 'Raccourci enregistré', shortcutOff: 'Raccourci désactivé',
      shortcutRefused: 'Raccourci refusé', title: 'Kill switch global', unknown: 'état inconnu', active: 'ACTIF (inputs coupés)', inactive: 'inactif', restore: 'Réactiver', cutButton: 'Couper',
      shortcut: 'Raccourci système', shortcutExample: 'ex: CommandOrControl+Shift+K', shortcutHint: 'Le raccourci marche même quand le jeu a le focus ; vide, il est retiré.',
    },
    live: {
      title: 'Événements en direct', none: "Aucun input reçu pour l'instant.", buttons: 'btn', axes: 'axes', keys: 'touches', mouse: 'souris',
      events_one: '{{count}} évt', events_other: '{{count}} évts', from: ' · de {{name}}',
    },
    health: {
      relaunchCancelled: 'Relance en admin annulée', title: "Santé de l'injection", injected: 'Injectés : <n>{{n}}</n>', errors: 'Erreurs : <n>{{n}}</n>', lastError: 'Dernière erreur : {{error}}',
      dropped: "Des inputs arrivent mais aucun n'est injecté : autorise le device du guest et donne-lui un slot (P1 à P8).",
      elevation: "Les inputs partent bien, mais le système ignore ceux qui visent un jeu lancé en administrateur tant que Qu3nzo ne l'est pas.", relaunch: 'Relancer en administrateur',
    },
    audit: { title: 'Audit log (rétention 24 h)', refresh: 'Rafraîchir', none: 'Aucune action enregistrée sur les dernières 24 h.' },
    capture: {
      notAllowed: "Demande au host d'autoriser ton clavier/souris pour interagir.", slots: 'Clavier {{keyboard}} · Souris {{mouse}}', click: 'Clique pour capturer ton clavier/souris',
      captured: 'Inputs capturés', escape: '{{slots}} · Esc pour quitter', release: 'Échap pour relâcher', joinVoice: 'Rejoins le vocal pour envoyer tes inputs au host.',
      lockRefused: 'Le navigateur refuse de verrouiller le pointeur.',
    },
  },
};

export const en: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Gamepad', keyboard: 'Keyboard', mouse: 'Mouse' },
    systemKeyboard: 'System keyboard', systemMouse: 'System mouse', user: 'User {{id}}', userNumber: 'user #{{id}}', save: 'Save',
    hostOnly: 'The driver, the kill switch and the injection health are about the host’s machine: only the host sees them.',
    devices: {
      allowedToast: 'Allowed', blockedToast: 'Blocked', refused: 'Action refused', slotRefused: 'Slot refused', mergeRefused: 'Merge refused', title: 'Devices & slots',
      none: 'No device announced yet: guests announce their keyboard, mouse and gamepads when they open the party.',
      allowed: 'allowed', blocked: 'blocked', pending: 'pending', slotOf: 'Slot of {{name}}', allowFirst: 'Allow the device first', mergeOf: 'Merge of {{name}}',
      mergeHint: 'Share another player’s slot', solo: 'solo', block: 'Block', reallow: 'Allow again', allow: 'Allow',
    },
    driver: {
      installed: 'ViGEmBus installed', installFailed: 'Automatic install failed', tryManual: 'Try the manual download with the button below.', title: 'Virtual gamepad driver',
      checking: 'Checking the driver…', ready: 'ViGEmBus ready — guest gamepads are injected as virtual Xbox 360 pads.',
      missing: 'ViGEmBus missing: guest gamepads cannot be injected (keyboard and mouse work).', install: 'Install automatically (winget)',
      manual: 'Download manually', recheck: 'Check again',
    },
    kill: {
      cut: 'Guest inputs cut', restored: 'Guest inputs back on', toggleRefused: 'Switch refused', shortcutSaved: 'Shortcut saved', shortcutOff: 'Shortcut turned off',
      shortcutRefused: 'Shortcut refused', title: 'Global kill switch', unknown: 'state unknown', active: 'ON (inputs cut)', inactive: 'off', restore: 'Turn back on', cutButton: 'Cut',
      shortcut: 'System shortcut', shortcutExample: 'e.g. CommandOrControl+Shift+K', shortcutHint: 'The shortcut works even while the game has the focus; left empty, it is removed.',
    },
    live: {
      title: 'Live events', none: 'No input received yet.', buttons: 'btn', axes: 'axes', keys: 'keys', mouse: 'mouse',
      events_one: '{{count}} event', events_other: '{{count}} events', from: ' · from {{name}}',
    },
    health: {
      relaunchCancelled: 'Admin relaunch cancelled', title: 'Injection health', injected: 'Injected: <n>{{n}}</n>', errors: 'Errors: <n>{{n}}</n>', lastError: 'Last error: {{error}}',
      dropped: 'Inputs arrive but none is injected: allow the guest’s device and give it a slot (P1 to P8).',
      elevation: 'Inputs go out, but the system ignores those aimed at a game run as administrator while Qu3nzo is not.', relaunch: 'Relaunch as administrator',
    },
    audit: { title: 'Audit log (kept 24 h)', refresh: 'Refresh', none: 'No action recorded in the last 24 h.' },
    capture: {
      notAllowed: 'Ask the host to allow your keyboard/mouse to interact.', slots: 'Keyboard {{keyboard}} · Mouse {{mouse}}', click: 'Click to capture your keyboard/mouse',
      captured: 'Inputs captured', escape: '{{slots}} · Esc to quit', release: 'Escape to release', joinVoice: 'Join the voice to send your inputs to the host.',
      lockRefused: 'The browser refuses to lock the pointer.',
    },
  },
};

export const es: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Mando', keyboard: 'Teclado', mouse: 'Ratón' },
    systemKeyboard: 'Teclado del sistema', systemMouse: 'Ratón del sistema', user: 'Usuario {{id}}', userNumber: 'usuario #{{id}}', save: 'Guardar',
    hostOnly: 'El controlador, el kill switch y el estado de la inyección son de la máquina del anfitrión: solo él los ve.',
    devices: {
      allowedToast: 'Autorizado', blockedToast: 'Bloqueado', refused: 'Acción rechazada', slotRefused: 'Slot rechazado', mergeRefused: 'Fusión rechazada', title: 'Periféricos y slots',
      none: 'Ningún periférico anunciado por ahora: los invitados anuncian su teclado, ratón y mandos al abrir la partida.',
      allowed: 'autorizado', blocked: 'bloqueado', pending: 'pendiente', slotOf: 'Slot de {{name}}', allowFirst: 'Autoriza primero el dispositivo', mergeOf: 'Fusión de {{name}}',
      mergeHint: 'Compartir el slot de otro jugador', solo: 'solo', block: 'Bloquear', reallow: 'Volver a autorizar', allow: 'Autorizar',
    },
    driver: {
      installed: 'ViGEmBus instalado', installFailed: 'Falló la instalación automática', tryManual: 'Prueba la descarga manual con el botón de abajo.', title: 'Controlador de mandos virtuales',
      checking: 'Comprobando el controlador…', ready: 'ViGEmBus listo — los mandos de los invitados se inyectan como Xbox 360 virtuales.',
      missing: 'Falta ViGEmBus: los mandos de los invitados no se pueden inyectar (teclado y ratón funcionan).', install: 'Instalar automáticamente (winget)',
      manual: 'Descargar manualmente', recheck: 'Volver a comprobar',
    },
    kill: {
      cut: 'Entradas de invitados cortadas', restored: 'Entradas de invitados reactivadas', toggleRefused: 'Cambio rechazado', shortcutSaved: 'Atajo guardado', shortcutOff: 'Atajo desactivado',
      shortcutRefused: 'Atajo rechazado', title: 'Kill switch global', unknown: 'estado desconocido', active: 'ACTIVO (entradas cortadas)', inactive: 'inactivo', restore: 'Reactivar', cutButton: 'Cortar',
      shortcut: 'Atajo del sistema', shortcutExample: 'p. ej. CommandOrControl+Shift+K', shortcutHint: 'El atajo funciona incluso cuando el juego tiene el foco; vacío, se quita.',
    },
    live: {
      title: 'Eventos en directo', none: 'Ninguna entrada recibida por ahora.', buttons: 'btn', axes: 'ejes', keys: 'teclas', mouse: 'ratón',
      events_one: '{{count}} evento', events_other: '{{count}} eventos', from: ' · de {{name}}',
    },
    health: {
      relaunchCancelled: 'Reinicio como administrador cancelado', title: 'Estado de la inyección', injected: 'Inyectadas: <n>{{n}}</n>', errors: 'Errores: <n>{{n}}</n>', lastError: 'Último error: {{error}}',
      dropped: 'Llegan entradas pero ninguna se inyecta: autoriza el dispositivo del invitado y dale un slot (P1 a P8).',
      elevation: 'Las entradas salen, pero el sistema ignora las dirigidas a un juego ejecutado como administrador mientras Qu3nzo no lo esté.', relaunch: 'Reiniciar como administrador',
    },
    audit: { title: 'Registro de auditoría (se guarda 24 h)', refresh: 'Actualizar', none: 'Ninguna acción registrada en las últimas 24 h.' },
    capture: {
      notAllowed: 'Pide al anfitrión que autorice tu teclado/ratón para interactuar.', slots: 'Teclado {{keyboard}} · Ratón {{mouse}}', click: 'Haz clic para capturar tu teclado/ratón',
      captured: 'Entradas capturadas', escape: '{{slots}} · Esc para salir', release: 'Escape para soltar', joinVoice: 'Únete a la voz para enviar tus entradas al anfitrión.',
      lockRefused: 'El navegador se niega a bloquear el puntero.',
    },
  },
};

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

export const pt: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Comando', keyboard: 'Teclado', mouse: 'Rato' },
    systemKeyboard: 'Teclado do sistema', systemMouse: 'Rato do sistema', user: 'Utilizador {{id}}', userNumber: 'utilizador #{{id}}', save: 'Guardar',
    hostOnly: 'O controlador, o kill switch e o estado da injeção dizem respeito à máquina do anfitrião: só ele os vê.',
    devices: {
      allowedToast: 'Autorizado', blockedToast: 'Bloqueado', refused: 'Ação recusada', slotRefused: 'Slot recusado', mergeRefused: 'Fusão recusada', title: 'Periféricos e slots',
      none: 'Nenhum periférico anunciado por agora: os convidados anunciam teclado, rato e comandos ao abrir a partida.',
      allowed: 'autorizado', blocked: 'bloqueado', pending: 'pendente', slotOf: 'Slot de {{name}}', allowFirst: 'Autoriza primeiro o dispositivo', mergeOf: 'Fusão de {{name}}',
      mergeHint: 'Partilhar o slot de outro jogador', solo: 'solo', block: 'Bloquear', reallow: 'Voltar a autorizar', allow: 'Autorizar',
    },
    driver: {
      installed: 'ViGEmBus instalado', installFailed: 'A instalação automática falhou', tryManual: 'Tenta a transferência manual com o botão abaixo.', title: 'Controlador de comandos virtuais',
      checking: 'A verificar o controlador…', ready: 'ViGEmBus pronto — os comandos dos convidados são injetados como Xbox 360 virtuais.',
      missing: 'ViGEmBus ausente: os comandos dos convidados não podem ser injetados (teclado e rato funcionam).', install: 'Instalar automaticamente (winget)',
      manual: 'Transferir manualmente', recheck: 'Verificar de novo',
    },
    kill: {
      cut: 'Entradas dos convidados cortadas', restored: 'Entradas dos convidados reativadas', toggleRefused: 'Alternância recusada', shortcutSaved: 'Atalho guardado', shortcutOff: 'Atalho desativado',
      shortcutRefused: 'Atalho recusado', title: 'Kill switch global', unknown: 'estado desconhecido', active: 'ATIVO (entradas cortadas)', inactive: 'inativo', restore: 'Reativar', cutButton: 'Cortar',
      shortcut: 'Atalho do sistema', shortcutExample: 'ex.: CommandOrControl+Shift+K', shortcutHint: 'O atalho funciona mesmo quando o jogo tem o foco; vazio, é removido.',
    },
    live: {
      title: 'Eventos em direto', none: 'Nenhuma entrada recebida por agora.', buttons: 'botões', axes: 'eixos', keys: 'teclas', mouse: 'rato',
      events_one: '{{count}} evento', events_other: '{{count}} eventos', from: ' · de {{name}}',
    },
    health: {
      relaunchCancelled: 'Reinício como administrador cancelado', title: 'Estado da injeção', injected: 'Injetadas: <n>{{n}}</n>', errors: 'Erros: <n>{{n}}</n>', lastError: 'Último erro: {{error}}',
      dropped: 'Chegam entradas mas nenhuma é injetada: autoriza o dispositivo do convidado e dá-lhe um slot (P1 a P8).',
      elevation: 'As entradas saem, mas o sistema ignora as que visam um jogo executado como administrador enquanto o Qu3nzo não o for.', relaunch: 'Reiniciar como administrador',
    },
    audit: { title: 'Registo de auditoria (guardado 24 h)', refresh: 'Atualizar', none: 'Nenhuma ação registada nas últimas 24 h.' },
    capture: {
      notAllowed: 'Pede ao anfitrião que autorize o teu teclado/rato para interagires.', slots: 'Teclado {{keyboard}} · Rato {{mouse}}', click: 'Clica para capturar o teu teclado/rato',
      captured: 'Entradas capturadas', escape: '{{slots}} · Esc para sair', release: 'Esc para libertar', joinVoice: 'Entra na voz para enviares as tuas entradas ao anfitrião.',
      lockRefused: 'O navegador recusa bloquear o ponteiro.',
    },
  },
};

export const ar: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'يد تحكم', keyboard: 'لوحة مفاتيح', mouse: 'فأرة' },
    systemKeyboard: 'لوحة مفاتيح النظام', systemMouse: 'فأرة النظام', user: 'المستخدم {{id}}', userNumber: 'المستخدم #{{id}}', save: 'حفظ',
    hostOnly: 'برنامج التشغيل ومفتاح الإيقاف وحالة الحقن تخص جهاز المضيف: هو وحده يراها.',
    devices: {
      allowedToast: 'مسموح', blockedToast: 'محظور', refused: 'رُفض الإجراء', slotRefused: 'رُفضت الخانة', mergeRefused: 'رُفض الدمج', title: 'الأجهزة والخانات',
      none: 'لم يُعلَن عن أي جهاز بعد: يعلن الضيوف عن لوحة المفاتيح والفأرة وأيدي التحكم عند فتح المباراة.',
      allowed: 'مسموح', blocked: 'محظور', pending: 'بانتظار', slotOf: 'خانة {{name}}', allowFirst: 'اسمح بالجهاز أولًا', mergeOf: 'دمج {{name}}',
      mergeHint: 'مشاركة خانة لاعب آخر', solo: 'منفرد', block: 'حظر', reallow: 'السماح مجددًا', allow: 'السماح',
    },
    driver: {
      installed: 'تم تثبيت ViGEmBus', installFailed: 'فشل التثبيت التلقائي', tryManual: 'جرّب التنزيل اليدوي عبر الزر أدناه.', title: 'برنامج تشغيل أيدي التحكم الافتراضية',
      checking: 'جارٍ التحقق من برنامج التشغيل…', ready: 'ViGEmBus جاهز — تُحقن أيدي تحكم الضيوف كأجهزة Xbox 360 افتراضية.',
      missing: 'ViGEmBus غير موجود: لا يمكن حقن أيدي تحكم الضيوف (لوحة المفاتيح والفأرة تعملان).', install: 'تثبيت تلقائي (winget)',
      manual: 'تنزيل يدوي', recheck: 'إعادة التحقق',
    },
    kill: {
      cut: 'تم قطع مدخلات الضيوف', restored: 'أُعيد تفعيل مدخلات الضيوف', toggleRefused: 'رُفض التبديل', shortcutSaved: 'تم حفظ الاختصار', shortcutOff: 'تم تعطيل الاختصار',
      shortcutRefused: 'رُفض الاختصار', title: 'مفتاح الإيقاف الشامل', unknown: 'حالة غير معروفة', active: 'مفعّل (المدخلات مقطوعة)', inactive: 'غير مفعّل', restore: 'إعادة التفعيل', cutButton: 'قطع',
      shortcut: 'اختصار النظام', shortcutExample: 'مثال: CommandOrControl+Shift+K', shortcutHint: 'يعمل الاختصار حتى عندما تكون اللعبة في الواجهة؛ وإذا تُرك فارغًا يُزال.',
    },
    live: {
      title: 'الأحداث المباشرة', none: 'لم يصل أي إدخال بعد.', buttons: 'أزرار', axes: 'محاور', keys: 'مفاتيح', mouse: 'فأرة',
      events_one: 'حدث واحد ({{count}})', events_other: 'الأحداث: {{count}}', from: ' · من {{name}}',
    },
    health: {
      relaunchCancelled: 'أُلغيت إعادة التشغيل كمسؤول', title: 'حالة الحقن', injected: 'المحقونة: <n>{{n}}</n>', errors: 'الأخطاء: <n>{{n}}</n>', lastError: 'آخر خطأ: {{error}}',
      dropped: 'تصل مدخلات لكن لا يُحقن أي منها: اسمح بجهاز الضيف وامنحه خانة (من P1 إلى P8).',
      elevation: 'المدخلات تُرسل، لكن النظام يتجاهل الموجّهة إلى لعبة تعمل كمسؤول ما دام Qu3nzo لا يعمل كذلك.', relaunch: 'إعادة التشغيل كمسؤول',
    },
    audit: { title: 'سجل التدقيق (يُحفظ 24 ساعة)', refresh: 'تحديث', none: 'لا توجد إجراءات مسجّلة خلال آخر 24 ساعة.' },
    capture: {
      notAllowed: 'اطلب من المضيف السماح بلوحة المفاتيح/الفأرة للتفاعل.', slots: 'لوحة المفاتيح {{keyboard}} · الفأرة {{mouse}}', click: 'انقر لالتقاط لوحة المفاتيح/الفأرة',
      captured: 'تم التقاط المدخلات', escape: '{{slots}} · Esc للخروج', release: 'Esc للإفلات', joinVoice: 'انضم إلى الصوت لإرسال مدخلاتك إلى المضيف.',
      lockRefused: 'يرفض المتصفح قفل المؤشر.',
    },
  },
};

export const ja: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'ゲームパッド', keyboard: 'キーボード', mouse: 'マウス' },
    systemKeyboard: 'システムキーボード', systemMouse: 'システムマウス', user: 'ユーザー {{id}}', userNumber: 'ユーザー #{{id}}', save: '保存',
    hostOnly: 'ドライバー、キルスイッチ、注入の状態はホストのマシンに関するもので、ホストだけに表示されます。',
    devices: {
      allowedToast: '許可しました', blockedToast: 'ブロックしました', refused: '操作が拒否されました', slotRefused: 'スロットが拒否されました', mergeRefused: '統合が拒否されました', title: 'デバイスとスロット',
      none: 'まだデバイスは登録されていません：ゲストはパーティーを開くとキーボード、マウス、ゲームパッドを登録します。',
      allowed: '許可', blocked: 'ブロック', pending: '保留中', slotOf: '{{name}} のスロット', allowFirst: '先にデバイスを許可してください', mergeOf: '{{name}} の統合',
      mergeHint: 'ほかのプレイヤーのスロットを共有', solo: 'ソロ', block: 'ブロック', reallow: '再許可', allow: '許可',
    },
    driver: {
      installed: 'ViGEmBus をインストールしました', installFailed: '自動インストールに失敗しました', tryManual: '下のボタンから手動でダウンロードしてください。', title: '仮想ゲームパッドのドライバー',
      checking: 'ドライバーを確認中…', ready: 'ViGEmBus の準備完了 — ゲストのゲームパッドは仮想 Xbox 360 として注入されます。',
      missing: 'ViGEmBus がありません：ゲストのゲームパッドは注入できません（キーボードとマウスは使えます）。', install: '自動インストール（winget）',
      manual: '手動でダウンロード', recheck: '再確認',
    },
    kill: {
      cut: 'ゲストの入力を遮断しました', restored: 'ゲストの入力を再開しました', toggleRefused: '切り替えが拒否されました', shortcutSaved: 'ショートカットを保存しました', shortcutOff: 'ショートカットを無効にしました',
      shortcutRefused: 'ショートカットが拒否されました', title: 'グローバルキルスイッチ', unknown: '状態不明', active: '有効（入力遮断中）', inactive: '無効', restore: '再開', cutButton: '遮断',
      shortcut: 'システムショートカット', shortcutExample: '例：CommandOrControl+Shift+K', shortcutHint: 'ゲームにフォーカスがあってもショートカットは使えます。空欄にすると削除されます。',
    },
    live: {
      title: 'ライブイベント', none: 'まだ入力は届いていません。', buttons: 'ボタン', axes: '軸', keys: 'キー', mouse: 'マウス',
      events_one: '{{count}} 件', events_other: '{{count}} 件', from: ' · {{name}} から',
    },
    health: {
      relaunchCancelled: '管理者としての再起動をキャンセルしました', title: '注入の状態', injected: '注入済み：<n>{{n}}</n>', errors: 'エラー：<n>{{n}}</n>', lastError: '最後のエラー：{{error}}',
      dropped: '入力は届いていますが注入されていません：ゲストのデバイスを許可してスロット（P1〜P8）を割り当ててください。',
      elevation: '入力は送られていますが、Qu3nzo が管理者でない限り、管理者として起動したゲーム宛ての入力はシステムに無視されます。', relaunch: '管理者として再起動',
    },
    audit: { title: '監査ログ（24時間保持）', refresh: '更新', none: '直近24時間に記録された操作はありません。' },
    capture: {
      notAllowed: '操作するには、ホストにキーボード/マウスの許可を頼んでください。', slots: 'キーボード {{keyboard}} · マウス {{mouse}}', click: 'クリックしてキーボード/マウスをキャプチャ',
      captured: '入力をキャプチャ中', escape: '{{slots}} · Esc で終了', release: 'Esc で解除', joinVoice: '入力をホストに送るにはボイスに参加してください。',
      lockRefused: 'ブラウザーがポインターのロックを拒否しました。',
    },
  },
};

export const zh: typeof fr = {
  partyRemote: {
    kind: { gamepad: '手柄', keyboard: '键盘', mouse: '鼠标' },
    systemKeyboard: '系统键盘', systemMouse: '系统鼠标', user: '用户 {{id}}', userNumber: '用户 #{{id}}', save: '保存',
    hostOnly: '驱动、总开关和注入状态都属于房主的电脑：只有房主能看到。',
    devices: {
      allowedToast: '已允许', blockedToast: '已阻止', refused: '操作被拒绝', slotRefused: '位置被拒绝', mergeRefused: '合并被拒绝', title: '设备与位置',
      none: '暂时没有设备登记：访客打开对局时会登记自己的键盘、鼠标和手柄。',
      allowed: '已允许', blocked: '已阻止', pending: '等待中', slotOf: '{{name}} 的位置', allowFirst: '请先允许该设备', mergeOf: '{{name}} 的合并',
      mergeHint: '共享另一位玩家的位置', solo: '单独', block: '阻止', reallow: '重新允许', allow: '允许',
    },
    driver: {
      installed: 'ViGEmBus 已安装', installFailed: '自动安装失败', tryManual: '请用下方按钮手动下载。', title: '虚拟手柄驱动',
      checking: '正在检查驱动…', ready: 'ViGEmBus 已就绪 — 访客的手柄会作为虚拟 Xbox 360 手柄注入。',
      missing: '缺少 ViGEmBus：无法注入访客的手柄（键盘和鼠标可用）。', install: '自动安装（winget）',
      manual: '手动下载', recheck: '重新检查',
    },
    kill: {
      cut: '已切断访客输入', restored: '已恢复访客输入', toggleRefused: '切换被拒绝', shortcutSaved: '快捷键已保存', shortcutOff: '快捷键已关闭',
      shortcutRefused: '快捷键被拒绝', title: '全局总开关', unknown: '状态未知', active: '已启用（输入已切断）', inactive: '未启用', restore: '恢复', cutButton: '切断',
      shortcut: '系统快捷键', shortcutExample: '例如：CommandOrControl+Shift+K', shortcutHint: '即使游戏处于焦点，快捷键也有效；留空则移除。',
    },
    live: {
      title: '实时事件', none: '暂未收到任何输入。', buttons: '按钮', axes: '轴', keys: '按键', mouse: '鼠标',
      events_one: '{{count}} 个事件', events_other: '{{count}} 个事件', from: ' · 来自 {{name}}',
    },
    health: {
      relaunchCancelled: '已取消以管理员身份重启', title: '注入状态', injected: '已注入：<n>{{n}}</n>', errors: '错误：<n>{{n}}</n>', lastError: '最近的错误：{{error}}',
      dropped: '收到了输入但没有注入：请允许访客的设备并为其分配位置（P1 至 P8）。',
      elevation: '输入已发出，但只要 Qu3nzo 不是以管理员身份运行，系统就会忽略发往以管理员身份运行的游戏的输入。', relaunch: '以管理员身份重启',
    },
    audit: { title: '审计日志（保留 24 小时）', refresh: '刷新', none: '最近 24 小时没有记录任何操作。' },
    capture: {
      notAllowed: '请让房主允许你的键盘/鼠标以便互动。', slots: '键盘 {{keyboard}} · 鼠标 {{mouse}}', click: '点击以捕获你的键盘/鼠标',
      captured: '已捕获输入', escape: '{{slots}} · 按 Esc 退出', release: '按 Esc 释放', joinVoice: '加入语音以将你的输入发送给房主。',
      lockRefused: '浏览器拒绝锁定指针。',
    },
  },
};

export const ko: typeof fr = {
  partyRemote: {
    kind: { gamepad: '게임패드', keyboard: '키보드', mouse: '마우스' },
    systemKeyboard: '시스템 키보드', systemMouse: '시스템 마우스', user: '사용자 {{id}}', userNumber: '사용자 #{{id}}', save: '저장',
    hostOnly: '드라이버, 킬 스위치, 입력 주입 상태는 호스트 컴퓨터에 관한 것이라 호스트만 볼 수 있습니다.',
    devices: {
      allowedToast: '허용함', blockedToast: '차단함', refused: '작업이 거부되었습니다', slotRefused: '슬롯이 거부되었습니다', mergeRefused: '병합이 거부되었습니다', title: '장치 및 슬롯',
      none: '아직 등록된 장치가 없습니다: 게스트가 파티를 열면 키보드, 마우스, 게임패드를 등록합니다.',
      allowed: '허용됨', blocked: '차단됨', pending: '대기 중', slotOf: '{{name}}의 슬롯', allowFirst: '먼저 장치를 허용하세요', mergeOf: '{{name}}의 병합',
      mergeHint: '다른 플레이어의 슬롯 공유', solo: '단독', block: '차단', reallow: '다시 허용', allow: '허용',
    },
    driver: {
      installed: 'ViGEmBus를 설치했습니다', installFailed: '자동 설치 실패', tryManual: '아래 버튼으로 직접 내려받아 보세요.', title: '가상 게임패드 드라이버',
      checking: '드라이버 확인 중…', ready: 'ViGEmBus 준비 완료 — 게스트 게임패드가 가상 Xbox 360 패드로 주입됩니다.',
      missing: 'ViGEmBus 없음: 게스트 게임패드를 주입할 수 없습니다(키보드와 마우스는 작동).', install: '자동 설치 (winget)',
      manual: '직접 내려받기', recheck: '다시 확인',
    },
    kill: {
      cut: '게스트 입력 차단됨', restored: '게스트 입력 다시 켜짐', toggleRefused: '전환이 거부되었습니다', shortcutSaved: '단축키를 저장했습니다', shortcutOff: '단축키를 껐습니다',
      shortcutRefused: '단축키가 거부되었습니다', title: '전역 킬 스위치', unknown: '상태 알 수 없음', active: '활성(입력 차단)', inactive: '비활성', restore: '다시 켜기', cutButton: '차단',
      shortcut: '시스템 단축키', shortcutExample: '예: CommandOrControl+Shift+K', shortcutHint: '게임에 포커스가 있어도 단축키가 작동하며, 비워 두면 제거됩니다.',
    },
    live: {
      title: '실시간 이벤트', none: '아직 받은 입력이 없습니다.', buttons: '버튼', axes: '축', keys: '키', mouse: '마우스',
      events_one: '이벤트 {{count}}개', events_other: '이벤트 {{count}}개', from: ' · {{name}}에게서',
    },
    health: {
      relaunchCancelled: '관리자 권한 재시작이 취소되었습니다', title: '입력 주입 상태', injected: '주입됨: <n>{{n}}</n>', errors: '오류: <n>{{n}}</n>', lastError: '마지막 오류: {{error}}',
      dropped: '입력은 도착하지만 주입되지 않습니다: 게스트의 장치를 허용하고 슬롯(P1~P8)을 지정하세요.',
      elevation: '입력은 전송되지만, Qu3nzo가 관리자 권한이 아니면 관리자 권한으로 실행된 게임을 향한 입력은 시스템이 무시합니다.', relaunch: '관리자 권한으로 다시 시작',
    },
    audit: { title: '감사 로그(24시간 보관)', refresh: '새로 고침', none: '최근 24시간 동안 기록된 작업이 없습니다.' },
    capture: {
      notAllowed: '상호작용하려면 호스트에게 키보드/마우스 허용을 요청하세요.', slots: '키보드 {{keyboard}} · 마우스 {{mouse}}', click: '클릭해서 키보드/마우스 캡처',
      captured: '입력 캡처 중', escape: '{{slots}} · Esc로 종료', release: 'Esc로 해제', joinVoice: '입력을 호스트에게 보내려면 음성에 참여하세요.',
      lockRefused: '브라우저가 포인터 잠금을 거부했습니다.',
    },
  },
};

export const ru: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Геймпад', keyboard: 'Клавиатура', mouse: 'Мышь' },
    systemKeyboard: 'Системная клавиатура', systemMouse: 'Системная мышь', user: 'Пользователь {{id}}', userNumber: 'пользователь #{{id}}', save: 'Сохранить',
    hostOnly: 'Драйвер, аварийный выключатель и состояние ввода относятся к машине хоста: их видит только он.',
    devices: {
      allowedToast: 'Разрешено', blockedToast: 'Заблокировано', refused: 'Действие отклонено', slotRefused: 'Слот отклонён', mergeRefused: 'Объединение отклонено', title: 'Устройства и слоты',
      none: 'Пока нет объявленных устройств: гости объявляют клавиатуру, мышь и геймпады, открывая партию.',
      allowed: 'разрешено', blocked: 'заблокировано', pending: 'ожидает', slotOf: 'Слот {{name}}', allowFirst: 'Сначала разреши устройство', mergeOf: 'Объединение {{name}}',
      mergeHint: 'Делить слот с другим игроком', solo: 'отдельно', block: 'Заблокировать', reallow: 'Разрешить снова', allow: 'Разрешить',
    },
    driver: {
      installed: 'ViGEmBus установлен', installFailed: 'Автоустановка не удалась', tryManual: 'Попробуй скачать вручную кнопкой ниже.', title: 'Драйвер виртуальных геймпадов',
      checking: 'Проверка драйвера…', ready: 'ViGEmBus готов — геймпады гостей вводятся как виртуальные Xbox 360.',
      missing: 'ViGEmBus нет: геймпады гостей нельзя ввести (клавиатура и мышь работают).', install: 'Установить автоматически (winget)',
      manual: 'Скачать вручную', recheck: 'Проверить снова',
    },
    kill: {
      cut: 'Ввод гостей отключён', restored: 'Ввод гостей включён', toggleRefused: 'Переключение отклонено', shortcutSaved: 'Сочетание сохранено', shortcutOff: 'Сочетание отключено',
      shortcutRefused: 'Сочетание отклонено', title: 'Глобальный аварийный выключатель', unknown: 'состояние неизвестно', active: 'ВКЛЮЧЁН (ввод отключён)', inactive: 'выключен', restore: 'Включить ввод', cutButton: 'Отключить',
      shortcut: 'Системное сочетание', shortcutExample: 'напр.: CommandOrControl+Shift+K', shortcutHint: 'Сочетание работает, даже когда фокус у игры; пустое — удаляется.',
    },
    live: {
      title: 'События в реальном времени', none: 'Ввода пока не было.', buttons: 'кнопки', axes: 'оси', keys: 'клавиши', mouse: 'мышь',
      events_one: '{{count}} событие', events_other: 'Событий: {{count}}', from: ' · от {{name}}',
    },
    health: {
      relaunchCancelled: 'Перезапуск от администратора отменён', title: 'Состояние ввода', injected: 'Введено: <n>{{n}}</n>', errors: 'Ошибки: <n>{{n}}</n>', lastError: 'Последняя ошибка: {{error}}',
      dropped: 'Ввод приходит, но ничего не вводится: разреши устройство гостя и дай ему слот (P1–P8).',
      elevation: 'Ввод уходит, но система игнорирует его для игры, запущенной от администратора, пока Qu3nzo запущен не так.', relaunch: 'Перезапустить от администратора',
    },
    audit: { title: 'Журнал аудита (хранится 24 ч)', refresh: 'Обновить', none: 'За последние 24 ч действий не записано.' },
    capture: {
      notAllowed: 'Попроси хоста разрешить твою клавиатуру/мышь, чтобы играть.', slots: 'Клавиатура {{keyboard}} · Мышь {{mouse}}', click: 'Нажми, чтобы захватить клавиатуру/мышь',
      captured: 'Ввод захвачен', escape: '{{slots}} · Esc — выйти', release: 'Esc — отпустить', joinVoice: 'Войди в голосовой, чтобы отправлять ввод хосту.',
      lockRefused: 'Браузер не даёт заблокировать указатель.',
    },
  },
};
