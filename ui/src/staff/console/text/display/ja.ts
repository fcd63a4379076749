export const ja = {
  adminDisplay: {
    desktopOnly: 'デスクトップ専用',
    current: '現在のウィンドウ：{{width}} × {{height}}',
    reset: 'リセット',
    applied: '解像度を適用しました',
    failed: 'サイズを変更できませんでした',
    restored: 'デフォルトのサイズに戻しました',
    groups: {
      mobiles: 'スマートフォン',
      tablets: 'タブレット',
      desktops: 'パソコン',
    },
  },
};
