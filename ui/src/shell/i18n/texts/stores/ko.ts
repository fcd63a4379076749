export const ko = {
  profileModal: {
    title: '사용자 프로필',
    you: '나예요',
    joined: '{{date}}부터 멤버',
  },
  emoticons: {
    pickerMine: '내 이모티콘',
    pickerReceived: '받은 이모티콘',
  },
  familySafe: {
    pin: {
      format: 'PIN은 4자리 숫자여야 해요',
      mismatch: 'PIN이 일치하지 않아요',
      locked: '일시적으로 잠겼어요 (오류가 너무 많아요)',
      badCurrent: '현재 PIN이 올바르지 않아요',
      bad: 'PIN이 올바르지 않아요',
    },
  },
};
