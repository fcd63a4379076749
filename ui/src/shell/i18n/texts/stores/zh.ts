export const zh = {
  profileModal: {
    title: '用户资料',
    you: '这是你',
    joined: '自 {{date}} 起成为成员',
  },
  emoticons: {
    pickerMine: '我的表情',
    pickerReceived: '收到的',
  },
  familySafe: {
    pin: {
      format: 'PIN 必须为 4 位数字',
      mismatch: '两次输入的 PIN 不一致',
      locked: '已暂时锁定（错误次数过多）',
      badCurrent: '当前 PIN 不正确',
      bad: 'PIN 不正确',
    },
  },
};
