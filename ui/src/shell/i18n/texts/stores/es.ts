export const es = {
  profileModal: {
    title: 'Perfil de usuario',
    you: 'Eres tú',
    joined: 'Miembro desde el {{date}}',
  },
  emoticons: {
    pickerMine: 'Mis emoticonos',
    pickerReceived: 'Recibidos',
  },
  familySafe: {
    pin: {
      format: 'El PIN debe tener 4 cifras',
      mismatch: 'Los PIN no coinciden',
      locked: 'Bloqueado temporalmente (demasiados errores)',
      badCurrent: 'PIN actual incorrecto',
      bad: 'PIN incorrecto',
    },
  },
};
