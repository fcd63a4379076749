export const de = {
  soloGames: {
    snake: {
      label: 'Snake-Spielfeld',
      hint: 'Mit den Pfeiltasten steuerst du die Schlange.',
    },
    tetris: {
      label: 'Tetris-Schacht',
      hint: '← → bewegen · ↑ drehen · ↓ runter · Leertaste fallen lassen – {{lines}} Reihen',
    },
    g2048: {
      label: '2048-Raster',
      hint: 'Mit den Pfeiltasten schiebst du die Kacheln.',
    },
    sudoku: {
      label: 'Sudoku-Raster',
      erase: 'Löschen',
    },
    minesweeper: {
      label: 'Minesweeper-Feld',
      hint: 'Klick zum Aufdecken · Rechtsklick für eine Flagge.',
    },
    solitaire: {
      label: 'Solitär-Tisch',
      draw: 'Ziehen',
      redeal_one: 'Ablagestapel zurücklegen (noch {{count}})',
      redeal_other: 'Ablagestapel zurücklegen (noch {{count}})',
      emptyColumn: 'Leere Spalte',
      redealsLeft_one: 'Noch {{count}} Neuverteilung',
      redealsLeft_other: 'Noch {{count}} Neuverteilungen',
    },
    memory: {
      label: 'Memory-Karten',
      hidden: 'Verdeckte Karte',
      moves_one: '{{count}} Zug',
      moves_other: '{{count}} Züge',
    },
    pongSolo: {
      label: 'Pong-Spielfeld',
      hint: 'Dein Schläger folgt dem Zeiger. Wer zuerst 13 hat, gewinnt.',
    },
    breakout: {
      label: 'Breakout-Mauer',
      hint: 'Der Schläger folgt dem Zeiger.',
    },
    flappy: {
      label: 'Flappy-Himmel',
      start: 'Leertaste, ↑ oder Klick zum Abheben.',
      hint: 'Leertaste, ↑ oder Klick zum Flattern.',
    },
  },
};
