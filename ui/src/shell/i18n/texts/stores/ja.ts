export const ja = {
  profileModal: {
    title: 'ユーザープロフィール',
    you: 'あなたです',
    joined: '{{date}} からのメンバー',
  },
  emoticons: {
    pickerMine: '自分のエモート',
    pickerReceived: '受け取った',
  },
  familySafe: {
    pin: {
      format: 'PIN は 4 桁にしてください',
      mismatch: 'PIN が一致しません',
      locked: '一時的にロックされています（エラーが多すぎます）',
      badCurrent: '現在の PIN が正しくありません',
      bad: 'PIN が正しくありません',
    },
  },
};
