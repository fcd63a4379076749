import type { fr } from './fr';

export const ko: typeof fr = {
  partyRemote: {
    kind: { gamepad: '게임패드', keyboard: '키보드', mouse: '마우스' },
    systemKeyboard: '시스템 키보드', systemMouse: '시스템 마우스', user: '사용자 {{id}}', userNumber: '사용자 #{{id}}', save: '저장',
    hostOnly: '드라이버, 킬 스위치, 입력 주입 상태는 호스트 컴퓨터에 관한 것이라 호스트만 볼 수 있습니다.',
    devices: {
      allowedToast: '허용함', blockedToast: '차단함', refused: '작업이 거부되었습니다', slotRefused: '슬롯이 거부되었습니다', mergeRefused: '병합이 거부되었습니다', title: '장치 및 슬롯',
      none: '아직 등록된 장치가 없습니다: 게스트가 파티를 열면 키보드, 마우스, 게임패드를 등록합니다.',
      allowed: '허용됨', blocked: '차단됨', pending: '대기 중', slotOf: '{{name}}의 슬롯', allowFirst: '먼저 장치를 허용하세요', mergeOf: '{{name}}의 병합',
      mergeHint: '다른 플레이어의 슬롯 공유', solo: '단독', block: '차단', reallow: '다시 허용', allow: '허용',
    },
    driver: {
      installed: 'ViGEmBus를 설치했습니다', installFailed: '자동 설치 실패', tryManual: '아래 버튼으로 직접 내려받아 보세요.', title: '가상 게임패드 드라이버',
      checking: '드라이버 확인 중…', ready: 'ViGEmBus 준비 완료 — 게스트 게임패드가 가상 Xbox 360 패드로 주입됩니다.',
      missing: 'ViGEmBus 없음: 게스트 게임패드를 주입할 수 없습니다(키보드와 마우스는 작동).', install: '자동 설치 (winget)',
      manual: '직접 내려받기', recheck: '다시 확인',
    },
    kill: {
      cut: '게스트 입력 차단됨', restored: '게스트 입력 다시 켜짐', toggleRefused: '전환이 거부되었습니다', shortcutSaved: '단축키를 저장했습니다', shortcutOff: '단축키를 껐습니다',
      shortcutRefused: '단축키가 거부되었습니다', title: '전역 킬 스위치', unknown: '상태 알 수 없음', active: '활성(입력 차단)', inactive: '비활성', restore: '다시 켜기', cutButton: '차단',
      shortcut: '시스템 단축키', shortcutExample: '예: CommandOrControl+Shift+K', shortcutHint: '게임에 포커스가 있어도 단축키가 작동하며, 비워 두면 제거됩니다.',
    },
    live: {
      title: '실시간 이벤트', none: '아직 받은 입력이 없습니다.', buttons: '버튼', axes: '축', keys: '키', mouse: '마우스',
      events_one: '이벤트 {{count}}개', events_other: '이벤트 {{count}}개', from: ' · {{name}}에게서',
    },
    health: {
      relaunchCancelled: '관리자 권한 재시작이 취소되었습니다', title: '입력 주입 상태', injected: '주입됨: <n>{{n}}</n>', errors: '오류: <n>{{n}}</n>', lastError: '마지막 오류: {{error}}',
      dropped: '입력은 도착하지만 주입되지 않습니다: 게스트의 장치를 허용하고 슬롯(P1~P8)을 지정하세요.',
      elevation: '입력은 전송되지만, Qu3nzo가 관리자 권한이 아니면 관리자 권한으로 실행된 게임을 향한 입력은 시스템이 무시합니다.', relaunch: '관리자 권한으로 다시 시작',
    },
    audit: { title: '감사 로그(24시간 보관)', refresh: '새로 고침', none: '최근 24시간 동안 기록된 작업이 없습니다.' },
    capture: {
      notAllowed: '상호작용하려면 호스트에게 키보드/마우스 허용을 요청하세요.', slots: '키보드 {{keyboard}} · 마우스 {{mouse}}', click: '클릭해서 키보드/마우스 캡처',
      captured: '입력 캡처 중', escape: '{{slots}} · Esc로 종료', release: 'Esc로 해제', joinVoice: '입력을 호스트에게 보내려면 음성에 참여하세요.',
      lockRefused: '브라우저가 포인터 잠금을 거부했습니다.',
    },
  },
};
