// Texts of the composer's other video sources: the user's recordings on the
// media server and the clips of the linked clip-service account.
export const fr = {
  composer: {
    sources: {
      recordings: 'Mes enregistrements',
      medalClips: 'Mes clips Medal',
      loading: 'Chargement…',
      noRecording: 'Aucun enregistrement sur le serveur média.',
      recordingsFailed: 'Enregistrements indisponibles',
      noClip: 'Aucun clip public sur ton compte Medal.',
      clipsFailed: 'Clips Medal indisponibles',
      chosen: 'Vidéo choisie : {{title}}',
      remove: 'Retirer la vidéo',
      choose: 'Choisir',
      clipAddedTitle: 'Clip Medal ajouté',
      clipAddedDesc: 'Le clip a été ajouté au texte du post — il s\'affichera intégré.',
      views_one: '{{count}} vue',
      views_other: '{{count}} vues',
      signedOut: 'Reconnecte-toi pour voir tes vidéos.',
    },
  },
};

export const en = {
  composer: {
    sources: {
      recordings: 'My recordings',
      medalClips: 'My Medal clips',
      loading: 'Loading…',
      noRecording: 'No recording on the media server.',
      recordingsFailed: 'Recordings unavailable',
      noClip: 'No public clip on your Medal account.',
      clipsFailed: 'Medal clips unavailable',
      chosen: 'Chosen video: {{title}}',
      remove: 'Remove the video',
      choose: 'Choose',
      clipAddedTitle: 'Medal clip added',
      clipAddedDesc: 'The clip was added to the post text — it will show embedded.',
      views_one: '{{count}} view',
      views_other: '{{count}} views',
      signedOut: 'Sign in again to see your videos.',
    },
  },
};
