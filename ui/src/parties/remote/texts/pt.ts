import type { fr } from './fr';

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
