// Settings › Charte & Règlement: the values, the rules by theme and the legal
// notice, all from the dictionaries.
import { useTranslation } from 'react-i18next';

export const CHARTER_VALUES = ['respect', 'safety', 'kindness', 'transparency'] as const;
export const CHARTER_GROUPS = ['behaviour', 'content', 'chat', 'voice', 'streaming', 'servers', 'ai', 'money', 'sanctions'] as const;
const RULES = ['r1', 'r2', 'r3'] as const;

export function CharterSection() {
  const { t } = useTranslation();
  return (
    <div className="qzn-settings-section" data-testid="charter">
      <small className="qzn-profile-muted">{t('charterSettings.updated', { date: t('charterSettings.updatedDate') })}</small>
      <p>{t('charterSettings.intro')}</p>
      <section className="qzn-settings-card">
        <h3>{t('charterSettings.valuesTitle')}</h3>
        <ul className="qzn-chips">{CHARTER_VALUES.map((v) => <li key={v} className="qzn-chip">{t(`charterSettings.values.${v}`)}</li>)}</ul>
      </section>
      <section className="qzn-settings-card">
        <h3>{t('charterSettings.rulesTitle')}</h3>
        {CHARTER_GROUPS.map((g) => (
          <div key={g} data-rules={g}>
            <h4>{t(`charterSettings.groups.${g}.title`)}</h4>
            <ul>{RULES.map((r) => <li key={r}>{t(`charterSettings.groups.${g}.${r}`)}</li>)}</ul>
          </div>
        ))}
      </section>
      <section className="qzn-settings-card">
        <h3>{t('charterSettings.legalTitle')}</h3>
        <p>{t('charterSettings.legal1')}</p>
        <p>{t('charterSettings.legal2')}</p>
        <p>{t('charterSettings.legal3')}</p>
      </section>
    </div>
  );
}
