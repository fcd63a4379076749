export const es = {
  groupMatchmaking: {
    title: 'Matchmaking del grupo',
    total: 'Enfrentamientos en total',
    live: 'En curso',
    ended: 'Terminados',
    disputed: 'Impugnados',
    recent: 'Últimos enfrentamientos',
    loading: 'Cargando…',
    failed: 'Historial de enfrentamientos no disponible',
    noSession: 'Sesión caducada, vuelve a iniciar sesión.',
  },
};
