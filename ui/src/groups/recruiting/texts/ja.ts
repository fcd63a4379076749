import type { fr } from './fr';

export const ja: typeof fr = {
  groupRecruiting: {
    offersUnavailable: '募集を利用できません', applied: '応募を送信しました', applyFailed: '応募できませんでした', applyTo: '応募：{{title}}', apply: '応募する',
    message: 'メッセージ（任意）', send: '送信', closed: '締め切り', title: 'メンバー募集', hasApplied: '応募済み', titleRequired: 'タイトルは必須です', published: '募集を公開しました',
    newOfferTitle: '新しいメンバー募集', offerTitle: 'タイトル', role: '募集するロール', description: '説明', publish: '公開',
    applicationsUnavailable: '応募を利用できません', accepted: '応募者を承認しました', refused: '応募を却下しました', decideFailed: '決定できませんでした', offerClosed: '募集を締め切りました',
    closeFailed: '締め切れませんでした', applications_one: '応募 {{count}} 件', applications_other: '応募 {{count}} 件', close: '締め切る', noApplications: '保留中の応募はありません。',
    accept: '承認', refuse: '却下', signIn: 'ログインしてください', signInHint: 'メンバー募集にはログインが必要です。', newOffer: '新しい募集', loading: '読み込み中…',
    none: 'メンバー募集はありません',
  },
};
