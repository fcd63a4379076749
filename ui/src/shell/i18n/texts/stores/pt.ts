export const pt = {
  profileModal: {
    title: 'Perfil do utilizador',
    you: 'És tu',
    joined: 'Membro desde {{date}}',
  },
  emoticons: {
    pickerMine: 'Os meus emoticons',
    pickerReceived: 'Recebidos',
  },
  familySafe: {
    pin: {
      format: 'O PIN deve ter 4 algarismos',
      mismatch: 'Os PIN não coincidem',
      locked: 'Bloqueado temporariamente (demasiados erros)',
      badCurrent: 'PIN atual incorreto',
      bad: 'PIN incorreto',
    },
  },
};
