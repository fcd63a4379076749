export const es = {
  soloGames: {
    snake: {
      label: 'Tablero de Snake',
      hint: 'Flechas para dirigir la serpiente.',
    },
    tetris: {
      label: 'Pozo de Tetris',
      hint: '← → mover · ↑ girar · ↓ bajar · espacio soltar — {{lines}} líneas',
    },
    g2048: {
      label: 'Cuadrícula de 2048',
      hint: 'Flechas para deslizar las fichas.',
    },
    sudoku: {
      label: 'Cuadrícula de Sudoku',
      erase: 'Borrar',
    },
    minesweeper: {
      label: 'Campo del Buscaminas',
      hint: 'Clic para abrir · clic derecho para poner una bandera.',
    },
    solitaire: {
      label: 'Mesa del Solitario',
      draw: 'Robar',
      redeal_one: 'Volver a usar los descartes (queda {{count}})',
      redeal_other: 'Volver a usar los descartes (quedan {{count}})',
      emptyColumn: 'Columna vacía',
      redealsLeft_one: 'Queda {{count}} redistribución',
      redealsLeft_other: 'Quedan {{count}} redistribuciones',
    },
    memory: {
      label: 'Cartas de Memory',
      hidden: 'Carta oculta',
      moves_one: '{{count}} movimiento',
      moves_other: '{{count}} movimientos',
    },
    pongSolo: {
      label: 'Campo de Pong',
      hint: 'Tu pala sigue al puntero. Gana el primero en llegar a 13.',
    },
    breakout: {
      label: 'Muro del Rompeladrillos',
      hint: 'La pala sigue al puntero.',
    },
    flappy: {
      label: 'Cielo de Flappy',
      start: 'Espacio, ↑ o clic para echar a volar.',
      hint: 'Espacio, ↑ o clic para batir las alas.',
    },
  },
};
