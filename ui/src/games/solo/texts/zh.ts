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
