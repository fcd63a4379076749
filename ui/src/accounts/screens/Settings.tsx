import { useTranslation } from 'react-i18next';
import { LANGUAGES, pickLanguage, type LanguageCode } from '../../shell/i18n';
import { useCarModeStore } from '../../shell/stores/carMode';
import { useOnboardingStore } from '../../shell/stores/onboarding';
import { useSettingsStore } from '../../shell/stores/settings';
import { PALETTE_PREVIEWS, PALETTE_THEMES, useThemeStore } from '../../shell/stores/theme';

export function Settings() {
  const { t, i18n } = useTranslation();
  const palette = useThemeStore((s) => s.paletteTheme);
  const setPalette = useThemeStore((s) => s.actions.setPaletteTheme);
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.actions.setTheme);
  const carMode = useCarModeStore((s) => s.enabled);
  const replayOnboarding = useOnboardingStore((s) => s.actions.replay);
  return (
    <section className="qzn-settings" data-testid="settings">
      <h2>{t('settings.title', 'Paramètres')}</h2>
      <h3>{t('settings.language', 'Langue & région')}</h3>
      <select className="qzn-input" aria-label={t('settings.language', 'Langue & région')} value={i18n.language} onChange={(e) => pickLanguage(e.target.value as LanguageCode)} data-testid="settings-language">
        {LANGUAGES.map((l) => (
          <option key={l.code} value={l.code}>{`${l.flag} ${l.label}`}</option>
        ))}
      </select>
      <h3>{t('settings.appearance', 'Apparence & thème')}</h3>
      <div className="qzn-palettes" role="radiogroup" aria-label={t('settings.palette', 'Palette')}>
        {PALETTE_THEMES.map((p) => (
          <button key={p} type="button" role="radio" aria-checked={palette === p} data-palette={p} onClick={() => setPalette(p)}>
            <i style={{ background: PALETTE_PREVIEWS[p] }} />
            {p}
          </button>
        ))}
      </div>
      <label className="qzn-check">
        <input type="checkbox" checked={theme === 'daltonien'} onChange={(e) => setTheme(e.target.checked ? 'daltonien' : 'dark')} />
        {t('settings.colourBlind', 'Mode daltonien')}
      </label>
      <label className="qzn-check" title={t('carMode.settingHint')}>
        <input type="checkbox" checked={carMode} onChange={() => useCarModeStore.getState().toggle()} data-testid="settings-car-mode" />
        {t('carMode.setting')}
      </label>
      <h3>{t('about.title')}</h3>
      <button type="button" className="qzn-btn qzn-btn-secondary" onClick={replayOnboarding} data-testid="replay-onboarding">
        {t('about.replayOnboarding')}
      </button>
    </section>
  );
}
