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
