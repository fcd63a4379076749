import type { fr } from './fr';

export const zh: typeof fr = {
  srvMap: {
    none: '未检测到地图',
    noneHint: '在你的 Minecraft 服务器上安装 Dynmap 或 BlueMap（模组或插件），即可在这里查看地图。',
    redetect: '重新检测',
    title: '地图 · {{kind}}',
    host: '主机',
    refresh: '刷新',
    open: '在浏览器中打开',
    frame: '服务器地图',
    badHost: '主机无效：只能使用字母、数字、点、连字符、下划线，或用方括号括起的 IPv6。',
  },
};
