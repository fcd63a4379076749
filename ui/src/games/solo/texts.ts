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

export const ar = {
  soloGames: {
    snake: {
      label: 'لوحة Snake',
      hint: 'الأسهم لتوجيه الثعبان.',
    },
    tetris: {
      label: 'بئر Tetris',
      hint: '← → تحريك · ↑ تدوير · ↓ إنزال · مسافة إسقاط — الأسطر: {{lines}}',
    },
    g2048: {
      label: 'شبكة 2048',
      hint: 'الأسهم لتحريك البلاطات.',
    },
    sudoku: {
      label: 'شبكة Sudoku',
      erase: 'مسح',
    },
    minesweeper: {
      label: 'حقل كاسحة الألغام',
      hint: 'انقر للفتح · انقر بالزر الأيمن لوضع علم.',
    },
    solitaire: {
      label: 'طاولة Solitaire',
      draw: 'سحب',
      redeal_one: 'إعادة الأوراق المهملة (المتبقي: {{count}})',
      redeal_other: 'إعادة الأوراق المهملة (المتبقي: {{count}})',
      emptyColumn: 'عمود فارغ',
      redealsLeft_one: 'إعادات التوزيع المتبقية: {{count}}',
      redealsLeft_other: 'إعادات التوزيع المتبقية: {{count}}',
    },
    memory: {
      label: 'بطاقات Memory',
      hidden: 'بطاقة مخفية',
      moves_one: '{{count}} حركة',
      moves_other: 'الحركات: {{count}}',
    },
    pongSolo: {
      label: 'ملعب Pong',
      hint: 'مضربك يتبع المؤشر. أول من يصل إلى 13.',
    },
    breakout: {
      label: 'جدار كسر الطوب',
      hint: 'المضرب يتبع المؤشر.',
    },
    flappy: {
      label: 'سماء Flappy',
      start: 'مسافة أو ↑ أو النقر للطيران.',
      hint: 'مسافة أو ↑ أو النقر لرفرفة الجناحين.',
    },
  },
};

export const ja = {
  soloGames: {
    snake: {
      label: 'Snake のフィールド',
      hint: '矢印キーでヘビを操作します。',
    },
    tetris: {
      label: 'Tetris のフィールド',
      hint: '← → 移動 · ↑ 回転 · ↓ 落下 · スペース ハードドロップ — {{lines}} ライン',
    },
    g2048: {
      label: '2048 のグリッド',
      hint: '矢印キーでタイルをスライドします。',
    },
    sudoku: {
      label: '数独のグリッド',
      erase: '消去',
    },
    minesweeper: {
      label: 'マインスイーパーのフィールド',
      hint: 'クリックで開く · 右クリックで旗を立てる。',
    },
    solitaire: {
      label: 'ソリティアの台',
      draw: 'めくる',
      redeal_one: '捨て札を戻す（残り {{count}} 回）',
      redeal_other: '捨て札を戻す（残り {{count}} 回）',
      emptyColumn: '空の列',
      redealsLeft_one: '配り直し 残り {{count}} 回',
      redealsLeft_other: '配り直し 残り {{count}} 回',
    },
    memory: {
      label: '神経衰弱のカード',
      hidden: '伏せたカード',
      moves_one: '{{count}} 手',
      moves_other: '{{count}} 手',
    },
    pongSolo: {
      label: 'Pong のコート',
      hint: 'ラケットはポインターに合わせて動きます。13点先取です。',
    },
    breakout: {
      label: 'ブロック崩しの壁',
      hint: 'ラケットはポインターに合わせて動きます。',
    },
    flappy: {
      label: 'Flappy の空',
      start: 'スペース、↑ またはクリックで飛び立ちます。',
      hint: 'スペース、↑ またはクリックで羽ばたきます。',
    },
  },
};

export const zh = {
  soloGames: {
    snake: {
      label: '贪吃蛇棋盘',
      hint: '用方向键控制蛇。',
    },
    tetris: {
      label: '俄罗斯方块场地',
      hint: '← → 移动 · ↑ 旋转 · ↓ 下移 · 空格 落下 — {{lines}} 行',
    },
    g2048: {
      label: '2048 网格',
      hint: '用方向键滑动方块。',
    },
    sudoku: {
      label: '数独网格',
      erase: '擦除',
    },
    minesweeper: {
      label: '扫雷雷区',
      hint: '点击翻开 · 右键插旗。',
    },
    solitaire: {
      label: '纸牌桌',
      draw: '抽牌',
      redeal_one: '放回弃牌堆（剩余 {{count}} 次）',
      redeal_other: '放回弃牌堆（剩余 {{count}} 次）',
      emptyColumn: '空列',
      redealsLeft_one: '剩余 {{count}} 次重新发牌',
      redealsLeft_other: '剩余 {{count}} 次重新发牌',
    },
    memory: {
      label: '记忆翻牌',
      hidden: '背面朝上的牌',
      moves_one: '{{count}} 步',
      moves_other: '{{count}} 步',
    },
    pongSolo: {
      label: '乒乓球场',
      hint: '你的球拍跟随指针移动。先得 13 分者获胜。',
    },
    breakout: {
      label: '打砖块墙',
      hint: '球拍跟随指针移动。',
    },
    flappy: {
      label: 'Flappy 天空',
      start: '按空格、↑ 或点击起飞。',
      hint: '按空格、↑ 或点击拍打翅膀。',
    },
  },
};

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

export const ko = {
  soloGames: {
    snake: {
      label: 'Snake 게임판',
      hint: '방향키로 뱀을 움직여요.',
    },
    tetris: {
      label: 'Tetris 게임판',
      hint: '← → 이동 · ↑ 회전 · ↓ 내리기 · 스페이스 떨어뜨리기 — {{lines}}줄',
    },
    g2048: {
      label: '2048 격자',
      hint: '방향키로 타일을 밀어요.',
    },
    sudoku: {
      label: '스도쿠 격자',
      erase: '지우기',
    },
    minesweeper: {
      label: '지뢰찾기 판',
      hint: '클릭해서 열기 · 오른쪽 클릭으로 깃발 꽂기.',
    },
    solitaire: {
      label: '솔리테어 테이블',
      draw: '카드 뽑기',
      redeal_one: '버린 카드 되돌리기(남은 횟수 {{count}})',
      redeal_other: '버린 카드 되돌리기(남은 횟수 {{count}})',
      emptyColumn: '빈 열',
      redealsLeft_one: '다시 나누기 {{count}}회 남음',
      redealsLeft_other: '다시 나누기 {{count}}회 남음',
    },
    memory: {
      label: '기억력 게임 카드',
      hidden: '뒤집힌 카드',
      moves_one: '{{count}}수',
      moves_other: '{{count}}수',
    },
    pongSolo: {
      label: 'Pong 경기장',
      hint: '라켓이 포인터를 따라 움직여요. 13점 먼저 내면 승리예요.',
    },
    breakout: {
      label: '벽돌깨기 벽',
      hint: '라켓이 포인터를 따라 움직여요.',
    },
    flappy: {
      label: 'Flappy 하늘',
      start: '스페이스, ↑ 또는 클릭으로 날아올라요.',
      hint: '스페이스, ↑ 또는 클릭으로 날갯짓해요.',
    },
  },
};
