import type { fr } from './fr';

export const ko: typeof fr = {
  groupChannels: {
    filter: { all: '전체', text: '텍스트', voice: '음성', announcements: '공지' },
    surface: { chat: '채팅', voice: '음성', stream: '방송' },
    perm: { can_view: '보기', can_send: '쓰기', can_voice: '음성', can_stream: '방송' },
    newPosts_one: '새 게시물 {{count}}개', newPosts_other: '새 게시물 {{count}}개', uncategorised: '모든 채널', orphanCategory: '카테고리 #{{id}}',
    unavailable: '채널을 사용할 수 없습니다', categoryCreated: '카테고리 "{{name}}"을(를) 만들었습니다', createRefused: '생성이 거부되었습니다', category: '카테고리', categoryName: '카테고리 이름',
    loading: '채널을 불러오는 중…', groupChannels: '그룹 채널', back: '← 채널', typeFilter: '채널 유형', search: '채널 검색', newChannel: '새 채널',
    noMatch: '일치하는 채널이 없습니다', noneForFilters: '이 필터에 맞는 채널이 없습니다',
    noneHint: '채널을 만들어 보세요 — 텍스트(공지, 주제), 음성(라이브 게임, 같이 보기) 또는 Gaming / Stream 템플릿을 사용하세요.',
    noDescription: '설명이 없습니다.', editNamed: '{{name}} 수정', edit: '채널 수정',
    categoryDeleted: '카테고리 "{{name}}"을(를) 삭제했습니다', deleteRefused: '삭제가 거부되었습니다', moveRefused: '이동이 거부되었습니다', categories: '카테고리', color: '색상', create: '만들기', delete: '삭제',
    channels: '채널', categoryOf: '{{name}}의 카테고리', noCategory: '카테고리 없음', none: '채널 없음',
    nameColour: '이름 색상', defaultColour: '기본값', namePlaceholder: 'new-channel', noGroup: '선택한 그룹이 없습니다', nameShort: '채널 이름이 너무 짧습니다(최소 2자)',
    signedOut: '로그인하지 않았습니다', created: '채널을 만들었습니다', createdReady: '"{{name}}" 준비 완료.', createFailed: '생성 실패', createTitle: '채널 만들기', name: '이름',
    savedAs: '저장될 이름: <name>{{name}}</name>', topic: '주제', type: '유형', style: '스타일', edited: '채널을 수정했습니다', editRefused: '수정이 거부되었습니다', save: '저장',
    emoji: '채널 이모지', removeEmoji: '이모지 제거', insertEmoji: '이모지 넣기',
    settings: {
      updateRefused: '업데이트가 거부되었습니다', noCustomRoles: '사용자 지정 역할이 없습니다', role: '역할', restricted: '제한됨', cell: '{{perm}} — {{role}}', loadFailed: '설정을 불러올 수 없습니다',
      saved: '설정을 저장했습니다', saveFailed: '저장할 수 없습니다', title: '채널 설정 — {{name}}', surfaces: '섹션', minimum: '최소 등급',
      min: { minRoleRead: '채팅 읽기', minRoleWrite: '채팅에 쓰기', minRoleVoice: '음성 참여', minRoleStream: '방송 시작' },
      perRole: '역할별 권한',
      perRoleHint: '기본값은 모두 허용이며, 역할을 체크하면 해당 역할 멤버만 사용할 수 있습니다. 소유자, 관리자, 채널 관리자는 항상 통과합니다.',
      radio: '무전기 효과', radioHint: '목소리가 무전기 필터를 거치고 푸시투토크 클릭음이 방 전체에 들립니다.',
    },
    removal: {
      warned: '경고를 게시했습니다', warnFailed: '경고를 게시할 수 없습니다', deleted: '채널 #{{name}}을(를) 삭제했습니다', failed: '삭제할 수 없습니다', title: '#{{name}} 삭제',
      confirm: '영구 삭제', nobody: '현재 아무도 없습니다.',
      present_one: '이 채널에 {{count}}명: {{names}}', present_other: '이 채널에 {{count}}명: {{names}}',
      warning: '경고(선택)', warningPlaceholder: '이 채널은 곧 삭제됩니다…', resend: '경고 전송됨 — 다시 보내기', post: '경고 게시',
    },
    view: {
      gone: '채널이 삭제되었습니다', goneHint: '이 방은 삭제되었습니다. 목록으로 돌아갑니다.', signInToPost: '게시하려면 로그인하세요', loadFailed: '불러올 수 없습니다', loading: '불러오는 중…',
      noPosts: '아직 게시물이 없습니다', noPostsHint: '이 채널에 첫 게시물을 올려 보세요.', newPost: '새 게시물', restricted: '{{surface}} 제한됨',
      gate: '필요한 최소 등급: <min>{{min}}</min> · 현재 등급: <mine>{{mine}}</mine>', settings: '설정', leaveVoice: '음성 나가기', joinVoice: '음성 참여', surfaces: '채널 섹션',
      allOff: '이 채널의 모든 섹션이 꺼져 있습니다.',
    },
  },
};
