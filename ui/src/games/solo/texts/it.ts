export const it = {
  soloGames: {
    snake: {
      label: 'Tabellone di Snake',
      hint: 'Usa le frecce per guidare il serpente.',
    },
    tetris: {
      label: 'Pozzo di Tetris',
      hint: '← → sposta · ↑ ruota · ↓ scendi · spazio lascia cadere — {{lines}} linee',
    },
    g2048: {
      label: 'Griglia del 2048',
      hint: 'Usa le frecce per far scorrere le tessere.',
    },
    sudoku: {
      label: 'Griglia del Sudoku',
      erase: 'Cancella',
    },
    minesweeper: {
      label: 'Campo di Campo minato',
      hint: 'Clic per scoprire · clic destro per una bandierina.',
    },
    solitaire: {
      label: 'Tavolo del Solitario',
      draw: 'Pesca',
      redeal_one: 'Rimetti gli scarti ({{count}} rimanente)',
      redeal_other: 'Rimetti gli scarti ({{count}} rimanenti)',
      emptyColumn: 'Colonna vuota',
      redealsLeft_one: '{{count}} ridistribuzione rimanente',
      redealsLeft_other: '{{count}} ridistribuzioni rimanenti',
    },
    memory: {
      label: 'Carte del Memory',
      hidden: 'Carta coperta',
      moves_one: '{{count}} mossa',
      moves_other: '{{count}} mosse',
    },
    pongSolo: {
      label: 'Campo di Pong',
      hint: 'La tua racchetta segue il puntatore. Vince chi arriva a 13.',
    },
    breakout: {
      label: 'Muro di Breakout',
      hint: 'La racchetta segue il puntatore.',
    },
    flappy: {
      label: 'Cielo di Flappy',
      start: 'Spazio, ↑ o clic per prendere il volo.',
      hint: 'Spazio, ↑ o clic per sbattere le ali.',
    },
  },
};
