import type { fr } from './fr';

export const ko: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: '알림',
        overlay: '알림 오버레이 활성',
        simulate: '시뮬레이션',
        random: '무작위',
        clear: '대기열 비우기 ({{n}})',
        edit: '알림 편집',
      },
      editor: {
        title: '알림 편집',
        kinds: '알림 유형',
        titleField: '제목',
        subtitleField: '부제목',
        tokens: '삽입:',
        accent: '색상',
        emoji: '이모지',
        emoticon: '이모티콘',
        sound: '소리 선택',
        soundDialog: '알림 소리 선택 (≤ 5초)',
        play: '듣기',
        noSound: '소리 없음',
        tooLong: '소리가 너무 길어요',
        tooLongBody: '{{d}}초 — 제한은 5초예요.',
        soundFailed: '소리를 읽을 수 없어요',
        unreadable: '오디오 파일을 읽을 수 없어요.',
        cost: '이 유형을 처음 변경하면 젬 {{cost}}개가 들어요.',
        free: '사용자 지정 유형: 변경은 무료예요.',
        shortTitle: '잔액이 부족해요',
        short: '잔액이 부족해요: 이 알림을 사용자 지정하려면 젬 {{cost}}개가 필요해요 (보유: {{balance}}개).',
        reset: '이 유형 초기화',
      },
      kinds: {
        follow: '새 팔로우',
        sub: '구독',
        raid: '레이드',
        tip: '커뮤니티 팁',
      },
      titles: {
        follow: '{{user}}님이 팔로우했어요!',
        sub: '{{user}}님이 구독했어요!',
        raid: '{{user}}님의 레이드!',
        tip: '{{user}}님이 젬 {{amount}}개를 보냈어요',
      },
      subtitles: {
        follow: '크루에 오신 걸 환영해요.',
        subMonths: '누적 {{amount}}개월',
        subFirst: '첫 달 — 감사해요!',
        raid: '시청자 {{amount}}명이 몰려와요',
        raidNone: '모두 환영해요!',
        tip: '부스트 감사해요!',
      },
    },
  },
};
