export const en = {
  profileModal: {
    title: 'User profile',
    you: "That's you",
    joined: 'Member since {{date}}',
  },
  emoticons: {
    pickerMine: 'My emoticons',
    pickerReceived: 'Received',
  },
  familySafe: {
    pin: {
      format: 'The PIN must be 4 digits',
      mismatch: 'The PINs do not match',
      locked: 'Temporarily locked (too many errors)',
      badCurrent: 'Current PIN incorrect',
      bad: 'Incorrect PIN',
    },
  },
};
