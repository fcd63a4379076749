export const ko = {
  updateDialog: {
    title: '업데이트 가능',
    version: 'Qu3nzo v{{version}}',
    notes: '새로운 기능',
    downloading: '다운로드 중…',
    install: '설치 후 재시작',
    downloadApk: 'APK 다운로드',
    installing: '설치 중…',
    later: '나중에',
  },
  nudge: {
    received: '⚡ {{name}} 님이 버즈를 보냈어요!',
    receivedHint: '누군가 관심을 원해요.',
  },
};
