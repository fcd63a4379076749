import type { fr } from './fr';

export const ko: typeof fr = {
  partyPerms: {
    defaultRole: { owner: '소유자', admin: '관리자', moderator: '모더레이터', member: '멤버' },
    bit: {
      admin: { label: '관리자', help: '모든 권한을 무시하고 허용' }, manageRoles: { label: '역할 관리', help: '역할 만들기 / 수정 / 부여' },
      manageChannels: { label: '채널 관리', help: '채널 만들기 / 이름 바꾸기 / 삭제' }, manageServer: { label: '서버 관리', help: '전용 채널의 RCON 설정 수정' },
      console: { label: '콘솔 보기', help: '실시간 RCON 콘솔 열기(읽기/명령)' }, kick: { label: '추방', help: '파티에서 멤버 내보내기' },
      write: { label: '쓰기', help: '텍스트 채널에 메시지 보내기' }, speak: { label: '말하기', help: '음성 채널에서 말하기' },
    },
    cap: { can_view: '보기', can_send: '쓰기', can_voice: '음성', can_stream: '방송' },
    rank: { admin: '관리자', mod: '모더레이터', member: '멤버', custom: '사용자 지정', title: 'Qu3nzo 등급(파티 멤버)' },
    cell: '{{perm}} — {{role}}', updateRefused: '업데이트가 거부되었습니다', role: '역할', restricted: '제한됨', hostKeepsAdmin: '호스트는 관리자 권한을 유지해야 합니다', title: '권한 — #{{name}}',
    hint: '기본값 = 모두. 기능에 역할을 하나 이상 체크하면 해당 역할을 가진 사람만 사용할 수 있습니다. 소유자, 관리자, "채널 관리"는 항상 통과합니다.',
    noRoles: '역할이 없습니다. 접근을 제한하려면 "역할" 탭에서 역할을 만드세요.',
  },
};
