export const pt = {
  soloGames: {
    snake: {
      label: 'Tabuleiro do Snake',
      hint: 'Setas para guiar a cobra.',
    },
    tetris: {
      label: 'Poço do Tetris',
      hint: '← → mover · ↑ rodar · ↓ descer · espaço largar — {{lines}} linhas',
    },
    g2048: {
      label: 'Grelha do 2048',
      hint: 'Setas para deslizar os mosaicos.',
    },
    sudoku: {
      label: 'Grelha do Sudoku',
      erase: 'Apagar',
    },
    minesweeper: {
      label: 'Campo do Caça-minas',
      hint: 'Clique para abrir · clique direito para uma bandeira.',
    },
    solitaire: {
      label: 'Mesa do Solitário',
      draw: 'Tirar carta',
      redeal_one: 'Repor o descarte ({{count}} restante)',
      redeal_other: 'Repor o descarte ({{count}} restantes)',
      emptyColumn: 'Coluna vazia',
      redealsLeft_one: '{{count}} redistribuição restante',
      redealsLeft_other: '{{count}} redistribuições restantes',
    },
    memory: {
      label: 'Cartas do Memory',
      hidden: 'Carta escondida',
      moves_one: '{{count}} jogada',
      moves_other: '{{count}} jogadas',
    },
    pongSolo: {
      label: 'Campo do Pong',
      hint: 'A tua raquete segue o ponteiro. Ganha quem chegar primeiro a 13.',
    },
    breakout: {
      label: 'Parede do Breakout',
      hint: 'A raquete segue o ponteiro.',
    },
    flappy: {
      label: 'Céu do Flappy',
      start: 'Espaço, ↑ ou clique para levantares voo.',
      hint: 'Espaço, ↑ ou clique para bater as asas.',
    },
  },
};
