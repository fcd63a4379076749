import type { fr } from './fr';

export const ko: typeof fr = {
  groupEvents: {
    category: { meetup: '모임', tournament: '토너먼트', 'watch-party': '같이 보기', stream: '방송', association: '협회' },
    answer: { accepted: '참석', maybe: '미정', declined: '불참' },
    form: { titleMissing: '제목을 입력하세요.', startMissing: '시작 날짜를 선택하세요.', startInvalid: '시작 날짜가 잘못되었습니다.', signIn: '로그인하세요.', title: '제목', start: '시작', type: '유형', place: '장소', description: '설명' },
    created: '이벤트를 만들었습니다', newEvent: '새 이벤트', create: '만들기', confirmed_one: '{{count}}명 확정', confirmed_other: '{{count}}명 확정', by: '주최: {{name}}', yourAnswer: '내 응답',
    answerFailed: '응답할 수 없습니다', title: '이벤트', loadFailed: '불러올 수 없습니다', loading: '불러오는 중…', none: '예정된 이벤트가 없습니다',
    noneHint: '그룹의 첫 이벤트를 만들어 보세요 — 캘린더에 표시되고 당일 멤버들에게 알려 줍니다.', reminderTitle: '오늘: {{title}}',
  },
};
