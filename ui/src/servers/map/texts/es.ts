import type { fr } from './fr';

export const es: typeof fr = {
  srvMap: {
    none: 'No se ha detectado ningún mapa',
    noneHint: 'Instala Dynmap o BlueMap (mod o plugin) en tu servidor de Minecraft para ver su mapa aquí.',
    redetect: 'Volver a detectar',
    title: 'Mapa · {{kind}}',
    host: 'Host',
    refresh: 'Actualizar',
    open: 'Abrir en el navegador',
    frame: 'Mapa del servidor',
    badHost: 'Host no válido: letras, números, punto, guion, guion bajo o IPv6 entre corchetes.',
  },
};
