// First-run tutorial, shown over the sign-in screens and the main layout until
// it is finished or skipped; replayable from the settings' About page.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Check, Minus, X } from 'lucide-react';
import { LANGUAGES, pickLanguage, type LanguageCode } from '../../shell/i18n';
import { Tooltip } from '../../shell/kit';
import { platformCaps, platformLabel, usePlatform, type PlatformCaps } from '../../shell/layout/platform';
import { canDrawGlobe, dockerInstalled, localAiRunning, type MachineProbe } from './machine';
import { ACCOUNT_TYPES, ONBOARDING_STEPS, onboardingShown, useOnboardingStore, type AccountType } from '../../shell/stores/onboarding';
import './onboarding.css';

const ACCOUNT_KEYS: Record<AccountType, { name: string; desc: string; kind: string }> = {
  personal: { name: 'onbPersonal', desc: 'onbPersonalDesc', kind: 'onbKindPersonal' },
  association: { name: 'onbAssociation', desc: 'onbAssociationDesc', kind: 'onbKindAssociation' },
  'sports-club': { name: 'onbSportsClub', desc: 'onbSportsClubDesc', kind: 'onbKindSportsClub' },
};

/** Features listed on the platform step: always there, or tied to a
 *  capability; those this machine may still lack are probed too. */
export const PLATFORM_FEATURES: { key: string; cap?: keyof PlatformCaps; probe?: MachineProbe }[] = [
  { key: 'onbFeatVoice' },
  { key: 'onbFeatGlobe', probe: 'webgl' },
  { key: 'onbFeatFeed' },
  { key: 'onbFeatMessenger' },
  { key: 'onbFeatCapture', cap: 'canCaptureGame' },
  { key: 'onbFeatPtt', cap: 'canUsePttGlobal' },
  { key: 'onbFeatDocker', cap: 'canRunDocker', probe: 'docker' },
  { key: 'onbFeatLocalAi', cap: 'canRunLocalAI', probe: 'localAi' },
  { key: 'onbFeatEditor', cap: 'canRunVideoEditor' },
];

/** The probes' answers; a probe still running has none. */
function useMachineProbes(): Partial<Record<MachineProbe, boolean>> {
  const [found, setFound] = useState<Partial<Record<MachineProbe, boolean>>>(() => ({ webgl: canDrawGlobe() }));
  useEffect(() => {
    let live = true;
    void localAiRunning().then((running) => live && setFound((f) => ({ ...f, localAi: running })));
    void dockerInstalled().then((installed) => live && setFound((f) => ({ ...f, docker: installed })));
    return () => {
      live = false;
    };
  }, []);
  return found;
}

/** The five points of the globe step, placed in percent of the disc. */
export const GLOBE_HOTSPOTS = [
  { key: 'onbSpotGlobe', x: 50, y: 50 },
  { key: 'onbSpotRiror', x: 30, y: 30 },
  { key: 'onbSpotFeed', x: 70, y: 30 },
  { key: 'onbSpotFriends', x: 30, y: 70 },
  { key: 'onbSpotSettings', x: 70, y: 70 },
];

const a = (key: string) => `appShell.${key}`;

function Welcome() {
  const { t, i18n } = useTranslation();
  return (
    <div className="qzn-onb-step qzn-onb-welcome">
      <img src="/qu3nzo.png" alt="" width={88} height={88} />
      <h2>{t(a('onbWelcomeTitle'))}</h2>
      <p className="qzn-muted">{t(a('onbWelcomeDesc'))}</p>
      <label className="qzn-field">
        <span className="qzn-field-label">{t(a('onbLanguage'))}</span>
        <select className="qzn-input" value={i18n.language} onChange={(e) => pickLanguage(e.target.value as LanguageCode)} data-testid="onboarding-language">
          {LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>{`${l.flag} ${l.label}`}</option>
          ))}
        </select>
      </label>
    </div>
  );
}

function PlatformStep() {
  const { t } = useTranslation();
  const platform = usePlatform();
  const caps = platformCaps(platform);
  const probes = useMachineProbes();
  return (
    <div className="qzn-onb-step">
      <h2>{t(a('onbPlatformTitle'), { platform: platformLabel(platform) })}</h2>
      <p className="qzn-muted">{t(a('onbPlatformDesc'))}</p>
      <ul className="qzn-onb-checklist" data-testid="onboarding-platform">
        {PLATFORM_FEATURES.map((f) => {
          const allowed = f.cap ? caps[f.cap] === true : true;
          const found = f.probe ? probes[f.probe] : true;
          const checking = allowed && found === undefined;
          const ok = allowed && found === true;
          return (
            <li key={f.key} data-feature={f.key} data-available={checking ? 'checking' : ok}>
              {ok ? <Check size={16} aria-hidden /> : <Minus size={16} aria-hidden />}
              <span>{t(a(f.key))}</span>
              <small>{checking ? t(a('onbChecking')) : ok ? t(a('onbAvailable')) : t(a('onbUnavailable'))}</small>
              {!allowed && caps.kind === 'mobile' && <em>{t(a('onbDesktopOnly'))}</em>}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function AccountTypeStep() {
  const { t } = useTranslation();
  const chosen = useOnboardingStore((s) => s.accountType);
  const choose = useOnboardingStore((s) => s.actions.setAccountType);
  return (
    <div className="qzn-onb-step">
      <h2>{t(a('onbAccountTitle'))}</h2>
      <p className="qzn-muted">{t(a('onbAccountDesc'))}</p>
      <div className="qzn-onb-cards" role="radiogroup" aria-label={t(a('onbAccountTitle'))}>
        {ACCOUNT_TYPES.map((type) => (
          <button key={type} type="button" role="radio" aria-checked={chosen === type} data-account={type} onClick={() => choose(type)}>
            <strong>{t(a(ACCOUNT_KEYS[type].name))}</strong>
            <span>{t(a(ACCOUNT_KEYS[type].desc))}</span>
          </button>
        ))}
      </div>
    </div>
  );
}

function GlobeStep() {
  const { t } = useTranslation();
  const [open, setOpen] = useState<number | null>(null);
  return (
    <div className="qzn-onb-step">
      <h2>{t(a('onbGlobeTitle'))}</h2>
      <p className="qzn-muted">{t(a('onbGlobeDesc'))}</p>
      <div className="qzn-onb-disc">
        {GLOBE_HOTSPOTS.map((h, i) => (
          <button
            key={h.key}
            type="button"
            className="qzn-onb-spot"
            style={{ left: `${h.x}%`, top: `${h.y}%` }}
            aria-pressed={open === i}
            aria-label={t(a(h.key))}
            onClick={() => setOpen(open === i ? null : i)}
          >
            {i + 1}
          </button>
        ))}
      </div>
      <p className="qzn-onb-spot-desc" aria-live="polite" data-testid="onboarding-hotspot">
        {open !== null && (
          <>
            <strong>{t(a(GLOBE_HOTSPOTS[open].key))}</strong> — {t(a(`${GLOBE_HOTSPOTS[open].key}Desc`))}
          </>
        )}
      </p>
    </div>
  );
}

function ConfirmStep() {
  const { t } = useTranslation();
  const type = useOnboardingStore((s) => s.accountType);
  return (
    <div className="qzn-onb-step">
      <h2>{t(a('onbConfirmTitle'))}</h2>
      {type && <p>{t(a('onbConfirmAccount'), { kind: t(a(ACCOUNT_KEYS[type].kind)) })}</p>}
      <ul className="qzn-onb-tips">
        {['onbTip1', 'onbTip2', 'onbTip3', 'onbTip4'].map((k) => (
          <li key={k}>{t(a(k))}</li>
        ))}
      </ul>
    </div>
  );
}

const STEP_VIEWS = { welcome: Welcome, platform: PlatformStep, 'account-type': AccountTypeStep, 'globe-tutorial': GlobeStep, confirm: ConfirmStep };

export function Onboarding() {
  const { t } = useTranslation();
  const shown = useOnboardingStore(onboardingShown);
  const index = useOnboardingStore((s) => s.currentIndex);
  const accountType = useOnboardingStore((s) => s.accountType);
  const actions = useOnboardingStore((s) => s.actions);
  const panel = useRef<HTMLDivElement>(null);
  // Keyboard users start inside the tutorial, and again at each step.
  useEffect(() => {
    if (shown) panel.current?.focus();
  }, [shown, index]);
  // Escape closes it like its close button.
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      actions.skip();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shown, actions]);
  if (!shown) return null;
  const step = ONBOARDING_STEPS[index] ?? 'welcome';
  const last = index === ONBOARDING_STEPS.length - 1;
  const blocked = step === 'account-type' && !accountType;
  const View = STEP_VIEWS[step];
  return (
    <div className="qzn-onb-backdrop">
      <div ref={panel} tabIndex={-1} className="qzn-onb" role="dialog" aria-modal="true" aria-labelledby="qzn-onb-title" data-testid="onboarding" data-step={step}>
        <header>
          <span id="qzn-onb-title">{t(a('onbHeader'), { n: index + 1 })}</span>
          <ol className="qzn-onb-dots" aria-hidden>
            {ONBOARDING_STEPS.map((s, i) => (
              <li key={s} className={i === index ? 'current' : i < index ? 'done' : ''} />
            ))}
          </ol>
          <Tooltip label={t(a('onbCloseHint'))} side="bottom">
            <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t(a('onbClose'))} onClick={actions.skip}>
              <X size={16} />
            </button>
          </Tooltip>
        </header>
        <View />
        <footer>
          <button type="button" className="qzn-btn qzn-btn-secondary" disabled={index === 0} onClick={actions.prev}>{t(a('onbPrev'))}</button>
          <button type="button" className="qzn-btn qzn-btn-ghost" onClick={actions.skip}>{t(a('onbSkip'))}</button>
          {blocked && <small className="qzn-muted">{t(a('onbChooseFirst'))}</small>}
          <button type="button" className="qzn-btn qzn-btn-primary" disabled={blocked} onClick={last ? actions.finish : actions.next}>
            {last ? t(a('onbFinish')) : t(a('onbNext'))}
          </button>
        </footer>
      </div>
    </div>
  );
}
