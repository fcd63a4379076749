import type { fr } from './fr';

export const ko: typeof fr = {
  srvMap: {
    none: '감지된 지도가 없어요',
    noneHint: 'Minecraft 서버에 Dynmap 또는 BlueMap(모드 또는 플러그인)을 설치하면 여기서 지도를 볼 수 있어요.',
    redetect: '다시 감지',
    title: '지도 · {{kind}}',
    host: '호스트',
    refresh: '새로 고침',
    open: '브라우저에서 열기',
    frame: '서버 지도',
    badHost: '잘못된 호스트예요: 영문자, 숫자, 점, 하이픈, 밑줄 또는 대괄호로 감싼 IPv6만 쓸 수 있어요.',
  },
};
