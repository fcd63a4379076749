// Texts of the app-wide stores (emoticon picker categories).
export const fr = {
  emoticons: {
    pickerMine: 'Mes émoticônes',
    pickerReceived: 'Reçues',
  },
};

export const en = {
  emoticons: {
    pickerMine: 'My emoticons',
    pickerReceived: 'Received',
  },
};
