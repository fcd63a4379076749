import { useTranslation } from 'react-i18next';
import { Construction } from 'lucide-react';
import { Button } from '../../shell/kit';
import { useEnvStore } from '../../shell/stores/env';
import type { SectionDef } from './sectionMap';
import { recordAction } from './stores';

/** What a section without its panel shows. */
export function SectionPlaceholder({ section }: { section: SectionDef }) {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const label = t(`adminShell.sec.${section.id}.label`);
  return (
    <div className="qzn-admin-placeholder">
      <h2>{label}</h2>
      <p className="qzn-muted">{t(`adminShell.sec.${section.id}.description`)}</p>
      <div className="qzn-admin-placeholder-box">
        <Construction size={24} />
        <strong>{t('adminShell.placeholder.title')}</strong>
        <p>{t('adminShell.placeholder.body', { step: section.step })}</p>
        {env === 'preprod' && (
          <Button variant="secondary" size="sm" onClick={() => recordAction('misc', t('adminShell.placeholder.testSummary', { label }), `demo-${section.id}`)}>
            {t('adminShell.placeholder.testAction')}
          </Button>
        )}
      </div>
    </div>
  );
}
