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
