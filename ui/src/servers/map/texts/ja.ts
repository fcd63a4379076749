import type { fr } from './fr';

export const ja: typeof fr = {
  srvMap: {
    none: 'マップが見つかりません',
    noneHint: 'Minecraft サーバーに Dynmap または BlueMap（Mod またはプラグイン）を入れると、ここでマップを見られます。',
    redetect: '再検出',
    title: 'マップ · {{kind}}',
    host: 'ホスト',
    refresh: '更新',
    open: 'ブラウザーで開く',
    frame: 'サーバーのマップ',
    badHost: '無効なホストです：英字、数字、ピリオド、ハイフン、アンダースコア、または角かっこで囲んだ IPv6 のみ使えます。',
  },
};
