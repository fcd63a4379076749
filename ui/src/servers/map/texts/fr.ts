// Texts of the map section: the server's web map and its host override.

export const fr = {
  srvMap: {
    none: 'Aucune carte détectée',
    noneHint: 'Installe Dynmap ou BlueMap (mod ou plugin) sur ton serveur Minecraft pour voir sa carte ici.',
    redetect: 'Re-détecter',
    title: 'Carte · {{kind}}',
    host: 'Hôte',
    refresh: 'Rafraîchir',
    open: 'Ouvrir dans le navigateur',
    frame: 'Carte du serveur',
    badHost: 'Hôte invalide : lettres, chiffres, point, tiret, souligné ou IPv6 entre crochets.',
  },
};
