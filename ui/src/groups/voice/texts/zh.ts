import type { fr } from './fr';

export const zh: typeof fr = {
  groupVoice: {
    state: { deafened: '已关闭声音', muted: '已静音', connected: '已连接' },
    connectedTo: '已连接到 #{{name}}', joinRefused: '语音连接被拒绝', leaveFailed: '无法退出语音', shareFailed: '无法共享。',
    micWaiting: '正在等待麦克风权限…', micReady: '麦克风已就绪。点击加入语音频道。', join: '加入语音',
    micNeeded: 'Qu3nzo 需要访问你的麦克风才能加入语音。', micEnable: '开启麦克风', me: '我', webcam: '摄像头', you: '你', ping: '{{ms}} 毫秒',
    report: '举报 {{name}} 的言论', controls: '语音控制', unmute: '取消麦克风静音', mute: '麦克风静音', undeafen: '重新开启声音', deafen: '关闭声音',
    cameraOff: '关闭摄像头', cameraOn: '开启摄像头', leave: '离开房间', room: '房间“{{name}}”', joinToTalk: '加入语音来聊天。',
    inRoom: '房间内 {{count}} 人', participants_one: '{{count}} 位参与者', participants_other: '{{count}} 位参与者', waiting: '正在等待其他参与者…',
    streams: { unavailable: '直播不可用', loading: '加载中…', none: '当前没有直播', withWebcam: '· 摄像头', watch: '加入观看' },
    stream: {
      intro: '与房间共享你的屏幕或摄像头。', user: '用户 {{id}}', screenOff: '停止共享屏幕', screenOn: '共享屏幕',
      publish: '发布到群组的 Stream', yourScreen: '你的屏幕', nobody: '暂时没有人在共享。',
    },
  },
};
