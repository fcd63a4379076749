export const en = {
  soloGames: {
    snake: { label: 'Snake board', hint: 'Arrow keys steer the snake.' },
    tetris: { label: 'Tetris well', hint: '← → move · ↑ turn · ↓ down · space drop — {{lines}} lines' },
    g2048: { label: '2048 grid', hint: 'Arrow keys slide the tiles.' },
    sudoku: { label: 'Sudoku grid', erase: 'Erase' },
    minesweeper: { label: 'Minesweeper field', hint: 'Click to open · right click to flag.' },
    solitaire: {
      label: 'Solitaire table',
      draw: 'Draw',
      redeal_one: 'Put the waste back ({{count}} left)',
      redeal_other: 'Put the waste back ({{count}} left)',
      emptyColumn: 'Empty column',
      redealsLeft_one: '{{count}} redeal left',
      redealsLeft_other: '{{count}} redeals left',
    },
    memory: { label: 'Memory cards', hidden: 'Hidden card', moves_one: '{{count}} move', moves_other: '{{count}} moves' },
    pongSolo: { label: 'Pong field', hint: 'Your paddle follows the pointer. First to 13.' },
    breakout: { label: 'Breakout wall', hint: 'The paddle follows the pointer.' },
    flappy: { label: 'Flappy sky', start: 'Space, ↑ or click to take off.', hint: 'Space, ↑ or click to flap.' },
  },
};
