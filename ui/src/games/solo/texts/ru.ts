export const ru = {
  soloGames: {
    snake: {
      label: 'Поле «Змейки»',
      hint: 'Стрелки управляют змейкой.',
    },
    tetris: {
      label: 'Стакан «Тетриса»',
      hint: '← → двигать · ↑ вращать · ↓ вниз · пробел сбросить — линии: {{lines}}',
    },
    g2048: {
      label: 'Поле 2048',
      hint: 'Стрелки сдвигают плитки.',
    },
    sudoku: {
      label: 'Поле судоку',
      erase: 'Стереть',
    },
    minesweeper: {
      label: 'Поле «Сапёра»',
      hint: 'Клик — открыть · правый клик — флажок.',
    },
    solitaire: {
      label: 'Стол пасьянса',
      draw: 'Взять карту',
      redeal_one: 'Вернуть сброс (осталась {{count}})',
      redeal_other: 'Вернуть сброс (осталось: {{count}})',
      emptyColumn: 'Пустой столбец',
      redealsLeft_one: 'Осталась {{count}} раздача',
      redealsLeft_other: 'Осталось раздач: {{count}}',
    },
    memory: {
      label: 'Карты Memory',
      hidden: 'Закрытая карта',
      moves_one: '{{count}} ход',
      moves_other: 'Ходы: {{count}}',
    },
    pongSolo: {
      label: 'Поле Pong',
      hint: 'Твоя ракетка следует за указателем. Играем до 13.',
    },
    breakout: {
      label: 'Стена Arkanoid',
      hint: 'Ракетка следует за указателем.',
    },
    flappy: {
      label: 'Небо Flappy',
      start: 'Пробел, ↑ или клик — взлететь.',
      hint: 'Пробел, ↑ или клик — взмах крыльями.',
    },
  },
};
