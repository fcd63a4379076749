export const zh = {
  updateDialog: {
    title: '有可用更新',
    version: 'Qu3nzo v{{version}}',
    notes: '新功能',
    downloading: '正在下载…',
    install: '安装并重启',
    downloadApk: '下载 APK',
    installing: '正在安装…',
    later: '稍后',
  },
  nudge: {
    received: '⚡ {{name}} 发来了闪屏振动！',
    receivedHint: '有人想引起你的注意。',
  },
};
