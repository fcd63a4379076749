import type { fr } from './fr';

export const ko: typeof fr = {
  partyChat: {
    defaultChannel: { general: '일반', generalVoice: '일반 음성', generalStream: '일반 방송' },
    kind: { hybrid: '방', text: '텍스트', voice: '음성', stream: '방송', dedicated: '전용', system: '시스템' },
    swatch: {
      auto: '자동', blanc: '흰색', argent: '은색', doux: '부드러운', faible: '흐린', hot: '핫', rouge: '빨강', rose: '분홍', magenta: '마젠타', orange: '주황', or: '금색', jaune: '노랑',
      lime: '라임', acide: '애시드', menthe: '민트', teal: '청록', cyan: '시안', glace: '아이스', royal: '로열', indigo: '남색', violet: '보라', mauve: '연보라', aucun: '없음', bleu: '파랑',
      vert: '초록', ardoise: '슬레이트',
    },
    tooLong: '메시지가 너무 깁니다(최대 {{max}}자)', writeForbidden: '이 방에서는 글을 쓸 수 없습니다', sendRefused: '전송이 거부되었습니다', deleteAsk: '이 메시지를 삭제할까요?',
    deleteRefused: '삭제가 거부되었습니다', empty: '메시지가 없습니다 — 첫 메시지를 남겨 보세요.', reportTitle: '메시지 신고', editRefused: '수정이 거부되었습니다', edited: '(수정됨)',
    replyMessage: '메시지', replyDeleted: '삭제된 메시지', deleted: '메시지가 삭제되었습니다.', reply: '답장', edit: '수정', delete: '삭제', report: '신고',
    composer: {
      readFailed: '읽을 수 없습니다', linkPrompt: '링크 URL', notImage: '지원하지 않는 파일입니다(이미지 필요)', signedOut: '로그인하지 않음', emptyAnswer: '빈 응답',
      uploadRefused: '이미지 업로드가 거부되었습니다', replyingTo: '<name>{{name}}</name>에게 답장', cancelReply: '답장 취소', toolbar: '서식', bold: '굵게 (Ctrl/Cmd+B)',
      italic: '기울임꼴 (Ctrl/Cmd+I)', underline: '밑줄 (Ctrl/Cmd+U)', colour: '글자 색', highlight: '강조', link: '링크 (Ctrl/Cmd+K)', emoji: '이모지 넣기',
      image: '이미지', message: '메시지', placeholder: '메시지를 입력하세요…', send: '보내기', tooLong: '너무 깁니다(HTML 최대 {{max}}자)',
    },
  },
};
