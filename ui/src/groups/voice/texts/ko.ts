import type { fr } from './fr';

export const ko: typeof fr = {
  groupVoice: {
    state: { deafened: '소리 끔', muted: '마이크 끔', connected: '연결됨' },
    connectedTo: '#{{name}}에 연결했습니다', joinRefused: '음성 연결이 거부되었습니다', leaveFailed: '음성에서 나갈 수 없습니다', shareFailed: '공유할 수 없습니다.',
    micWaiting: '마이크 권한을 기다리는 중…', micReady: '마이크 준비 완료. 클릭해서 음성 채널에 참여하세요.', join: '음성 참여',
    micNeeded: '음성에 참여하려면 Qu3nzo가 마이크에 접근해야 합니다.', micEnable: '마이크 켜기', me: '나', webcam: '웹캠', you: '나', ping: '{{ms}} ms',
    report: '{{name}}의 발언 신고', controls: '음성 컨트롤', unmute: '마이크 켜기', mute: '마이크 끄기', undeafen: '소리 다시 켜기', deafen: '소리 끄기',
    cameraOff: '카메라 끄기', cameraOn: '카메라 켜기', leave: '방 나가기', room: '방 "{{name}}"', joinToTalk: '음성에 참여해 대화하세요.',
    inRoom: '방에 {{count}}명', participants_one: '참가자 {{count}}명', participants_other: '참가자 {{count}}명', waiting: '다른 참가자를 기다리는 중…',
    streams: { unavailable: '방송을 사용할 수 없습니다', loading: '불러오는 중…', none: '진행 중인 방송이 없습니다', withWebcam: '· 웹캠', watch: '참여해서 보기' },
    stream: {
      intro: '방에 화면이나 카메라를 공유하세요.', user: '사용자 {{id}}', screenOff: '화면 공유 중지', screenOn: '화면 공유',
      publish: '그룹 Stream에 게시', yourScreen: '내 화면', nobody: '아직 아무도 공유하지 않습니다.',
    },
  },
};
