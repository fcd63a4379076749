export const ko = {
  adminShell: {
    title: '관리자',
    restricted: '접근 제한',
    subtitle: '접근 제한 · Qu3nzo 스태프 전용',
    subtitleMobile: '스태프 전용',
    deniedTitle: 'Qu3nzo 스태프 권한이 필요해요',
    deniedBody: 'Admin Shell은 Qu3nzo 스태프(모더레이션, 관리자, 최고 관리자, 소유자) 전용이에요.',
    menuFooter: 'Phase 16 · 섹션 {{count}}개',
    menuLabel: '콘솔 섹션',
    env: {
      toPreprod: '환경: prod → Preprod',
      toProd: '환경: preprod → Prod',
      confirmPreprod: 'PREPROD 창을 열까요? prod 창은 옆에 계속 열려 있어요.',
      confirmProd: 'PROD 창을 열까요? preprod 창은 옆에 계속 열려 있어요.',
      launched: '{{env}} 창을 열었어요',
      failed: '{{env}}을(를) 열 수 없어요',
    },
    log: {
      button: '감사 로그',
      title: '로컬 작업',
      clear: '비우기',
      confirmClear: '감사 항목 {{count}}개를 지울까요?',
      empty: '기록된 작업이 없어요 — 섹션 도우미를 실행해 테스트해 보세요.',
      target: '대상: {{target}}',
      close: '닫기',
    },
    placeholder: {
      title: '준비 중인 섹션',
      body: '실제 화면은 {{step}} 단계(v13 계획)에서 추가될 예정이에요. 이 셸은 구성 요소를 받을 준비가 되어 있어요.',
      testAction: '테스트 작업 기록',
      testSummary: '테스트 {{label}} · 일반 작업',
    },
    sec: {
      users: {
        label: '사용자',
        short: '사용자',
        description: '계정, 등급, 스태프 역할, 신뢰도, 차단 및 제재.',
      },
      groups: {
        label: '그룹 및 협회',
        short: '그룹',
        description: '그룹, 공개 범위, 소유권 및 공식 인증 요청.',
      },
      content: {
        label: '콘텐츠 모더레이션',
        short: '콘텐츠',
        description: '게시 전 대기열, 신고, 이의 제기 및 제재.',
      },
      banishments: {
        label: '차단 목록',
        short: '차단',
        description: '플레이어별 모든 차단: 채널, 그룹, 계정.',
      },
      tickets: {
        label: '티켓',
        short: '티켓',
        description: '실제 신고와 지원 티켓.',
      },
      streams: {
        label: '방송 모더레이션',
        short: '방송',
        description: '라이브 방송, 전체 채팅 및 레이드 차단기.',
      },
      health: {
        label: '시스템 상태',
        short: '상태',
        description: '실시간 지표, 저장 공간, 플래그, 공지 및 환경.',
      },
      backups: {
        label: '백업 및 로그',
        short: '백업',
        description: '스냅샷, 로그 및 감사 기록 내보내기.',
      },
      policy: {
        label: '모더레이션 정책',
        short: '정책',
        description: '콘텐츠 카테고리, 시뮬레이터 및 금지어.',
      },
      antiabuse: {
        label: '어뷰징 방지',
        short: '봇 방지',
        description: '숨겨진 계정, 시빌 네트워크 및 봇 점수.',
      },
      ads: {
        label: '광고주',
        short: '광고',
        description: '광고주 검토와 카테고리 카탈로그.',
      },
      offers: {
        label: '광고 제안',
        short: '제안',
        description: '스트리머에게 제공되는 제안.',
      },
      audit: {
        label: '감사 로그 (실시간)',
        short: '감사',
        description: '서버에 기록된 스태프 작업 감사 기록.',
      },
      stats: {
        label: '통계',
        short: '통계',
        description: '활동, 추세 및 사용자 여정.',
      },
      financing: {
        label: '재정',
        short: '재정',
        description: '광고 수익, 정산 및 구독.',
      },
      minigames: {
        label: '미니게임',
        short: '게임',
        description: '미니게임의 게임 수, 플레이어 및 점수.',
      },
      investigations: {
        label: '조사',
        short: '조사',
        description: '위반, 사용자 기록, 소급 검사 및 미디어 검토.',
      },
      media: {
        label: '미디어 저장 공간',
        short: '미디어',
        description: '게시된 미디어와 사용자별 저장 공간.',
      },
      bugs: {
        label: '버그',
        short: '버그',
        description: '자동으로 수집된 버그.',
      },
      display: {
        label: '화면',
        short: '화면',
        description: '레이아웃 확인용 미리 정의된 창 크기.',
      },
    },
  },
};
