import { Construction } from 'lucide-react';
import { useTranslation } from 'react-i18next';

/** Stand-in for a screen that a later piece of work fills in. */
export function Placeholder({ title }: { title: string }) {
  const { t } = useTranslation();
  return (
    <section className="qzn-placeholder" data-testid="screen-placeholder" data-screen={title}>
      <Construction size={28} />
      <h2>{title}</h2>
      <p className="qzn-muted">{t('common.comingSoon', 'Cet écran arrive bientôt.')}</p>
    </section>
  );
}
