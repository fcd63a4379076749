import type { fr } from './fr';

export const ar: typeof fr = {
  partyStream: {
    speaking: 'يتحدث…', shareRefused: 'المنشئ وحده يمكنه البث في هذه المباراة.',
    title: { host: 'بث المنشئ — #{{channel}}', screen: '🔴 أنت تشارك شاشتك في #{{channel}}', camera: '🔴 الكاميرا الخاصة بك مُشاركة في #{{channel}}', idle: 'شارك الشاشة أو الكاميرا في #{{channel}}' },
    fullScreen: 'ملء الشاشة — {{name}}', unavailable: 'البث غير متاح.', forbidden: 'البث غير مسموح به في هذه الغرفة',
    shareOnly: 'هذه المباراة من نوع مشاركة الشاشة: المنشئ وحده يبث. تتلقى صورته وصوته مباشرة.',
    joinFirst: 'يجب أن تنضم إلى صوت الغرفة ليتلقى الآخرون مشاركتك وصوتك.', mine: 'مشاركتي', myScreen: 'شاشتي', myCamera: 'الكاميرا الخاصة بي',
    theirCamera: '{{name}} — الكاميرا', none: 'لا توجد مشاركة حاليًا.', shareError: 'رُفضت المشاركة: {{error}}', leave: 'مغادرة',
  },
};
