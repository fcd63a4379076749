// Texts of the solo games (the player frame around them has its own).
export const fr = {
  soloGames: {
    snake: { label: 'Plateau du Snake', hint: 'Flèches pour diriger le serpent.' },
    tetris: { label: 'Puits du Tetris', hint: '← → déplacer · ↑ tourner · ↓ descendre · espace lâcher — {{lines}} lignes' },
    g2048: { label: 'Grille du 2048', hint: 'Flèches pour glisser les tuiles.' },
    sudoku: { label: 'Grille du Sudoku', erase: 'Effacer' },
    minesweeper: { label: 'Champ du Démineur', hint: 'Clic pour ouvrir · clic droit pour un drapeau.' },
    solitaire: {
      label: 'Table du Solitaire',
      draw: 'Piocher',
      redeal_one: 'Remettre la défausse ({{count}} restante)',
      redeal_other: 'Remettre la défausse ({{count}} restantes)',
      emptyColumn: 'Colonne vide',
      redealsLeft_one: '{{count}} redistribution restante',
      redealsLeft_other: '{{count}} redistributions restantes',
    },
    memory: { label: 'Cartes du Memory', hidden: 'Carte cachée', moves_one: '{{count}} coup', moves_other: '{{count}} coups' },
    pongSolo: { label: 'Terrain du Pong', hint: 'Ta raquette suit le pointeur. Premier à 13.' },
    breakout: { label: 'Mur du Casse-briques', hint: 'La raquette suit le pointeur.' },
    flappy: { label: 'Ciel du Flappy', start: 'Espace, ↑ ou clic pour t’envoler.', hint: 'Espace, ↑ ou clic pour battre des ailes.' },
  },
};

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
