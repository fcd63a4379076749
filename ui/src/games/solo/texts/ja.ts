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
