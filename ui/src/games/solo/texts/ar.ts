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
