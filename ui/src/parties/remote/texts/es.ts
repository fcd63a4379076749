import type { fr } from './fr';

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
