export const zh = {
  adminDisplay: {
    desktopOnly: '仅限桌面版',
    current: '当前窗口：{{width}} × {{height}}',
    reset: '重置',
    applied: '已应用分辨率',
    failed: '无法调整大小',
    restored: '已恢复默认大小',
    groups: {
      mobiles: '手机',
      tablets: '平板',
      desktops: '电脑',
    },
  },
};
