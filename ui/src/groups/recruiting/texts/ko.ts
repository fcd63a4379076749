import type { fr } from './fr';

export const ko: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '모집 공고를 사용할 수 없습니다', applied: '지원서를 보냈습니다', applyFailed: '지원할 수 없습니다', applyTo: '지원: {{title}}', apply: '지원하기',
    message: '메시지(선택)', send: '보내기', closed: '마감', title: '모집', hasApplied: '지원함', titleRequired: '제목이 필요합니다', published: '모집 공고를 게시했습니다',
    newOfferTitle: '새 모집 공고', offerTitle: '제목', role: '모집 역할', description: '설명', publish: '게시',
    applicationsUnavailable: '지원서를 사용할 수 없습니다', accepted: '지원자를 수락했습니다', refused: '지원을 거절했습니다', decideFailed: '결정할 수 없습니다', offerClosed: '모집을 마감했습니다',
    closeFailed: '마감할 수 없습니다', applications_one: '지원서 {{count}}개', applications_other: '지원서 {{count}}개', close: '마감', noApplications: '대기 중인 지원서가 없습니다.',
    accept: '수락', refuse: '거절', signIn: '로그인하세요', signInHint: '모집 기능은 로그인 상태에서만 쓸 수 있습니다.', newOffer: '새 공고', loading: '불러오는 중…',
    none: '모집 공고가 없습니다',
  },
};
