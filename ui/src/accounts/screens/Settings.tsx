// The settings screen: sections in groups on the left, the chosen section on
// the right (alone, with a back button, on a mobile layout).
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { LANGUAGES, pickLanguage, type LanguageCode } from '../../shell/i18n';
import { breakpointOf } from '../../shell/kit/breakpoints';
import { useCarModeStore } from '../../shell/stores/carMode';
import { useEnvStore } from '../../shell/stores/env';
import { useNavigationStore } from '../../shell/stores/navigation';
import { AboutSection } from '../../shell/about/AboutSection';
import { DevToolsSection } from '../../shell/devtools/DevToolsSection';
import { useSettingsStore } from '../../shell/stores/settings';
import { PALETTE_PREVIEWS, PALETTE_THEMES, useThemeStore } from '../../shell/stores/theme';
import { preloadSlot, Slot } from '../../shell/slots';
import { SubscriptionSection } from '../settings/SubscriptionSection';
import { TrustSection } from '../settings/TrustSection';
import { PrivacySection } from '../settings/PrivacySection';
import { SecuritySection } from '../settings/SecuritySection';
import { GdprSection } from '../settings/GdprSection';
import { CharterSection } from '../settings/CharterSection';
import { GamesSection } from '../settings/GamesSection';
import { AudioSection, DisplaySettings, GamepadSection, NotificationsSection, VideoSection } from '../settings/DeviceSections';
import '../../styles/settings.css';

export const SETTINGS_GROUPS: { key: string; label: string; items: [string, string][] }[] = [
  { key: 'personal', label: 'Personnel', items: [['profile', 'Profil'], ['qrcode', 'Mon QR code'], ['trust', 'Trust'], ['subscription', 'Abonnement'], ['tickets', 'Support & tickets'], ['privacy', 'Confidentialité']] },
  { key: 'communication', label: 'Communication', items: [['audio', 'Audio'], ['video', 'Vidéo'], ['notifications', 'Notifications'], ['emoticons', 'Émoticônes']] },
  { key: 'application', label: 'Application', items: [['appearance', 'Apparence'], ['games', 'Jeux'], ['gamepad', 'Manette'], ['gameservers', 'Serveurs de jeu'], ['ai', 'IA'], ['translation', 'Traduction'], ['carmode', 'Mode voiture']] },
  { key: 'monetization', label: 'Monétisation', items: [['streamerads', 'Publicités'], ['streamerrevenue', 'Revenus']] },
  { key: 'system', label: 'Système', items: [['network', 'Réseau & VPN'], ['devtools', 'Dev Tools'], ['charter', 'Charte & Règlement'], ['about', 'À propos']] },
];

/** The sections shown: Dev Tools off in production, car mode only on a mobile
 *  layout, the gamepad and game servers only on a desktop one. */
export function visibleGroups(env: 'prod' | 'preprod', mobile: boolean) {
  const hidden = (id: string) => (id === 'devtools' && env === 'prod') || (id === 'carmode' && !mobile) || ((id === 'gamepad' || id === 'gameservers') && mobile);
  return SETTINGS_GROUPS.map((g) => ({ ...g, items: g.items.filter(([id]) => !hidden(id)) })).filter((g) => g.items.length > 0);
}

function Appearance() {
  const { t, i18n } = useTranslation();
  const palette = useThemeStore((s) => s.paletteTheme);
  const setPalette = useThemeStore((s) => s.actions.setPaletteTheme);
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.actions.setTheme);
  return (
    <div className="qzn-settings-section">
      <h3>{t('settings.language', 'Langue & région')}</h3>
      <select className="qzn-input" aria-label={t('settings.language', 'Langue & région')} value={i18n.language} onChange={(e) => pickLanguage(e.target.value as LanguageCode)} data-testid="settings-language">
        {LANGUAGES.map((l) => <option key={l.code} value={l.code}>{`${l.flag} ${l.label}`}</option>)}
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
      <h3>{t('settings.displayMode', 'Mode d’affichage')}</h3>
      <div className="qzn-chips" role="radiogroup" aria-label={t('settings.displayMode', 'Mode d’affichage')}>
        <button type="button" role="radio" aria-checked={theme === 'dark'} onClick={() => setTheme('dark')}>{t('settings.dark', 'Sombre')}</button>
        <button type="button" role="radio" aria-checked={theme === 'daltonien'} onClick={() => setTheme('daltonien')} data-testid="settings-daltonien">{t('settings.colourBlind', 'Daltonien')}</button>
      </div>
      <DisplaySettings />
    </div>
  );
}

function CarModeSetting() {
  const { t } = useTranslation();
  const carMode = useCarModeStore((s) => s.enabled);
  return (
    <label className="qzn-check" title={t('carMode.settingHint')}>
      <input type="checkbox" checked={carMode} onChange={() => useCarModeStore.getState().toggle()} data-testid="settings-car-mode" />
      {t('carMode.setting')}
    </label>
  );
}

/** This area's own sections, by their id in the menu; every other section
 *  comes from the settings slot the other areas fill. */
export const OWN_SECTIONS: Record<string, () => ReactNode> = {
  trust: () => <TrustSection />,
  subscription: () => <SubscriptionSection />,
  privacy: () => (
    <PrivacySection>
      <SecuritySection />
      <GdprSection />
    </PrivacySection>
  ),
  games: () => <GamesSection />,
  charter: () => <CharterSection />,
  audio: () => <AudioSection />,
  video: () => <VideoSection />,
  notifications: () => <NotificationsSection />,
  appearance: () => <Appearance />,
  gamepad: () => <GamepadSection />,
  carmode: () => <CarModeSetting />,
  devtools: () => <DevToolsSection />,
  about: () => <AboutSection />,
};

/** An id that names a settings section. */
const isSection = (id: string | null): id is string => !!id && SETTINGS_GROUPS.some((g) => g.items.some(([k]) => k === id));

const isMobile = (width: number) => ['xs', 'sm'].includes(breakpointOf(width));

export function Settings() {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const [mobile, setMobile] = useState(() => isMobile(window.innerWidth));
  // A screen that opens the settings at one section (the local-server banner
  // opens "Réseau & VPN") lands there; an id that names no section is ignored.
  const requested = useNavigationStore((s) => s.settingsSection);
  const [section, setSection] = useState<string | null>(() => (isSection(requested) ? requested : mobile ? null : 'profile'));
  useEffect(() => {
    if (isSection(requested)) setSection(requested);
  }, [requested]);
  useEffect(() => {
    const on = () => setMobile(isMobile(window.innerWidth));
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  const groups = visibleGroups(env, mobile);
  // A section asked for by another screen is still refused where it is hidden.
  const shown = section && groups.some((g) => g.items.some(([k]) => k === section)) ? section : null;
  const label = (id: string) => t(`settingsNav.items.${id}`, SETTINGS_GROUPS.flatMap((g) => g.items).find(([k]) => k === id)?.[1] ?? id);
  // The sections of the other areas (the profile, the support tickets, the
  // game servers, the network, the AI, the streamer's ads and revenue…) come from the settings
  // slot they fill; their chunks load as soon as the screen shows.
  useEffect(() => {
    void preloadSlot('settings');
  }, []);

  const nav = (
    <nav className="qzn-settings-nav" aria-label={t('settingsNav.heading', 'Préférences')}>
      <small>{t('settingsNav.eyebrow', 'Paramètres')}</small>
      <strong>{t('settingsNav.heading', 'Préférences')}</strong>
      {groups.map((g) => (
        <div key={g.key}>
          <h4>{t(`settingsNav.groups.${g.key}`, g.label)}</h4>
          {g.items.map(([id]) => (
            <button key={id} type="button" data-section={id} aria-current={section === id ? 'page' : undefined} onClick={() => setSection(id)}>{label(id)}</button>
          ))}
        </div>
      ))}
    </nav>
  );
  const body = shown && (
    <div className="qzn-settings-body" data-testid={`settings-section-${shown}`}>
      {mobile && <button type="button" className="qzn-link" onClick={() => setSection(null)}>{t('settingsNav.eyebrow', 'Paramètres')} · {label(shown)}</button>}
      <h2>{label(shown)}</h2>
      {OWN_SECTIONS[shown]?.() ?? <Slot name="settings" id={shown} props={{ onOpenSection: setSection }} fallback={<p className="qzn-profile-muted">{t('settings.soon', 'Cette section arrive bientôt.')}</p>} />}
    </div>
  );
  return (
    <section className="qzn-settings qzn-settings-shell" data-testid="settings" data-mobile={mobile}>
      {(!mobile || !shown) && nav}
      {body}
    </section>
  );
}
