import type { fr } from './fr';

export const ar: typeof fr = {
  paymentErrors: {
    codes: {
      stripe_disabled: 'الدفع غير مفعّل على الخادم بعد.',
      db_unavailable: 'خدمة الدفع غير متاحة، أعد المحاولة لاحقًا.',
      bad_creator: 'صانع محتوى غير صالح.',
      cannot_pay_self: 'لا يمكنك التبرّع لنفسك.',
      bad_amount: 'مبلغ غير صالح (1 € حدًا أدنى، 5000 € حدًا أقصى).',
      bad_currency: 'عملة غير مدعومة (اليورو فقط).',
      creator_not_found: 'لم يُعثر على صانع المحتوى هذا.',
      missing_token: 'يجب تسجيل الدخول للتبرّع.',
      invalid_token: 'انتهت الجلسة، سجّل الدخول مجددًا.',
      stripe_error: 'رفضت Stripe الطلب، أعد المحاولة لاحقًا.',
      bad_tier: 'خطة اشتراك غير صالحة.',
      user_not_found: 'لم يُعثر على الحساب، سجّل الدخول مجددًا.',
      owner_no_sub: 'لا يمكن لهذا الحساب الاشتراك.',
      already_subscribed: 'أنت مشترك في هذه الخطة بالفعل.',
      no_subscription: 'لا يوجد اشتراك نشط لإلغائه.',
      forbidden: 'إجراء مخصّص للمسؤول.',
      bad_payout: 'طلب تحويل غير صالح.',
      payout_not_found: 'لم يُعثر على طلب التحويل.',
      not_stripe_payout: 'هذا الطلب ليس تحويلًا عبر Stripe.',
      already_processed: 'عولج هذا التحويل بالفعل.',
      no_connected_account: 'ليس لصانع المحتوى حساب Stripe مرتبط.',
      account_not_ready: 'حساب Stripe لصانع المحتوى لم يُعتمد بعد.',
    },
    unexpected: 'خطأ غير متوقع ({{code}}).',
    unreachable: 'تعذّر الوصول إلى خادم الدفع — تحقّق من اتصالك.',
    insecure: 'خادم الدفع غير آمن: يلزم عنوان https.',
    stripeDetail: 'تفاصيل Stripe: {{detail}}',
  },
};
