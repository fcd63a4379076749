// Texts of a party channel's stream tab and its voice cards.

export const fr = {
  partyStream: {
    speaking: 'Parle…', shareRefused: 'Seul le créateur peut diffuser dans cette partie.',
    title: { host: 'Diffusion du créateur — #{{channel}}', screen: '🔴 Tu partages ton écran dans #{{channel}}', camera: '🔴 Ta caméra est partagée dans #{{channel}}', idle: 'Partage écran ou caméra dans #{{channel}}' },
    fullScreen: 'Plein écran — {{name}}', unavailable: 'Stream indisponible.', forbidden: 'Diffusion non autorisée dans ce salon',
    shareOnly: 'Cette partie est de type Partage écran : seul le créateur diffuse. Tu reçois son flux et son audio en direct.',
    joinFirst: 'Tu dois rejoindre le vocal du salon pour que les autres reçoivent ton partage et ta voix.', mine: 'Mon partage', myScreen: 'Mon écran', myCamera: 'Ma caméra',
    theirCamera: '{{name}} — caméra', none: 'Aucun partage en cours.', shareError: 'Partage refusé : {{error}}', leave: 'Quitter',
  },
};
