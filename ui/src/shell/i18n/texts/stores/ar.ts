export const ar = {
  profileModal: {
    title: 'الملف الشخصي للمستخدم',
    you: 'هذا أنت',
    joined: 'عضو منذ {{date}}',
  },
  emoticons: {
    pickerMine: 'وجوهي التعبيرية',
    pickerReceived: 'المستلمة',
  },
  familySafe: {
    pin: {
      format: 'يجب أن يتكون رمز PIN من 4 أرقام',
      mismatch: 'رمزا PIN غير متطابقين',
      locked: 'مقفل مؤقتًا (أخطاء كثيرة)',
      badCurrent: 'رمز PIN الحالي غير صحيح',
      bad: 'رمز PIN غير صحيح',
    },
  },
};
