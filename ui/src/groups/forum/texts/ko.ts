import type { fr } from './fr';

export const ko: typeof fr = {
  groupForum: {
    defaultCategory: { general: '일반', aide: '도움말', bugs: '버그', suggestions: '제안' },
    categoryCreated: '카테고리를 만들었습니다', newCategory: '새 카테고리', slug: '슬러그', slugExample: 'tournaments_2024', name: '이름', emoji: '이모지', color: '색상', create: '만들기',
    categories: '포럼 카테고리', all: '전체', deleteCategory: '카테고리 {{name}} 삭제', emptyFirst: '삭제하기 전에 카테고리를 비우세요', deleteNamed: '{{name}} 삭제',
    topicPublished: '토픽을 게시했습니다', publishFailed: '게시할 수 없습니다', newTopic: '새 토픽', category: '카테고리', title: '제목', topicBody: '토픽 내용', publish: '게시',
    replyFailed: '답글을 달 수 없습니다', pinned: '고정됨', locked: '잠김', by: '작성자: <author />', replies: '답글', loading: '불러오는 중…',
    noReplies: '아직 답글이 없습니다 — 첫 답글을 남겨 보세요.', lockedNotice: '이 토픽은 잠겨 있어 새 답글을 달 수 없습니다.', yourReply: '내 답글', reply: '답글',
    categoryDeleted: '카테고리를 삭제했습니다', deleteFailed: '삭제할 수 없습니다', search: '토픽 검색', noMatch: '일치하는 토픽이 없습니다', noTopics: '토픽 없음',
    noTopicsHint: '첫 토론을 시작해 보세요 — "새 토픽"을 클릭하세요.', replyCount_one: '답글 {{count}}개', replyCount_other: '답글 {{count}}개', lastReply: '마지막: {{when}}', pagerLabel: '토픽',
    form: {
      slugShort: '슬러그는 2자 이상이어야 합니다.', slugLong: '슬러그가 너무 깁니다(최대 64자).', slugChars: '슬러그에는 a-z, 0-9, 하이픈, 밑줄만 쓸 수 있습니다.',
      nameRequired: '이름은 필수입니다.', nameLong: '이름은 128자를 넘을 수 없습니다.', emojiLong: '이모지는 최대 8자입니다.', colorInvalid: '잘못된 색상입니다(#RGB 또는 #RRGGBB 형식).',
    },
    editor: {
      noReceived: '받은 이모티콘이 없습니다.', noOwn: '내 이모티콘이 없습니다. 설정 → 이모티콘에서 추가하세요.', noMatch: '일치하는 이모티콘이 없습니다.', mine: '내 것', received: '받은 것',
      searchEmoticon: '이모티콘 검색', reset: '초기화', colour: '글자 색', highlight: '강조', link: '링크', image: '이미지(URL)', video: '동영상(YouTube/Twitch)', emoticons: '이모티콘',
      toolbar: '서식', bold: '굵게', italic: '기울임꼴', underline: '밑줄', strike: '취소선', heading: '제목 {{level}}', bulletList: '글머리 기호 목록', orderedList: '번호 목록', table: '표 삽입',
      addColumn: '+열', addRow: '+행', deleteColumn: '-열', deleteRow: '-행', deleteTable: '×표',
      linkAddress: '링크 주소', imageAddress: '이미지 주소', videoAddress: '동영상 주소', placeholder: '메시지를 입력하세요…',
    },
  },
};
