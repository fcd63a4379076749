export const it = {
  profileModal: {
    title: 'Profilo utente',
    you: 'Sei tu',
    joined: 'Membro dal {{date}}',
  },
  emoticons: {
    pickerMine: 'Le mie emoticon',
    pickerReceived: 'Ricevute',
  },
  familySafe: {
    pin: {
      format: 'Il PIN deve avere 4 cifre',
      mismatch: 'I PIN non corrispondono',
      locked: 'Bloccato temporaneamente (troppi errori)',
      badCurrent: 'PIN attuale errato',
      bad: 'PIN errato',
    },
  },
};
