import type { fr } from './fr';

export const pt: typeof fr = {
  srvMap: {
    none: 'Nenhum mapa detetado',
    noneHint: 'Instala o Dynmap ou o BlueMap (mod ou plugin) no teu servidor de Minecraft para veres o mapa aqui.',
    redetect: 'Detetar de novo',
    title: 'Mapa · {{kind}}',
    host: 'Anfitrião',
    refresh: 'Atualizar',
    open: 'Abrir no navegador',
    frame: 'Mapa do servidor',
    badHost: 'Anfitrião inválido: letras, algarismos, ponto, hífen, sublinhado ou IPv6 entre parênteses retos.',
  },
};
