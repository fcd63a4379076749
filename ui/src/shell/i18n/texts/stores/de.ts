export const de = {
  profileModal: {
    title: 'Nutzerprofil',
    you: 'Das bist du',
    joined: 'Mitglied seit {{date}}',
  },
  emoticons: {
    pickerMine: 'Meine Emoticons',
    pickerReceived: 'Erhalten',
  },
  familySafe: {
    pin: {
      format: 'Die PIN muss 4 Ziffern haben',
      mismatch: 'Die PINs stimmen nicht überein',
      locked: 'Vorübergehend gesperrt (zu viele Fehler)',
      badCurrent: 'Aktuelle PIN falsch',
      bad: 'Falsche PIN',
    },
  },
};
