// Settings › À propos: the version (a click copies it), the update button
// following the update store, the tutorial replay and the credits table the
// build made.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import table from 'virtual:qzn-licences';
import { errorText, framework } from '../bridge';
import { tr } from '../i18n/tr';
import { useOnboardingStore } from '../stores/onboarding';
import { useUpdateStore, type UpdateStatus } from '../stores/update';
import { showToast } from '../toasts';
import { CHECK_FAILED, checkDesktopUpdate, type AvailableUpdate } from '../updates';
import type { LicenceRow } from './licenceTable';
import './about.css';

const DESKTOP = ['windows', 'macos', 'linux'];

/** The update button's text key for a status. */
export function updateButtonKey(status: UpdateStatus): 'check' | 'checking' | 'see' | 'upToDate' | 'installing' {
  if (status === 'checking') return 'checking';
  if (status === 'available') return 'see';
  if (status === 'up-to-date') return 'upToDate';
  if (status === 'downloading' || status === 'installed') return 'installing';
  return 'check';
}

/** One check asked from the button: an update found opens the dialog. */
export async function checkForUpdate(check: () => Promise<AvailableUpdate | null> = checkDesktopUpdate) {
  const store = useUpdateStore.getState().actions;
  store.setChecking();
  try {
    const update = await check();
    if (!update?.available) {
      store.setUpToDate();
      showToast({ variant: 'success', title: tr('aboutPage.latest', 'Vous utilisez la dernière version de Qu3nzo.') });
      return;
    }
    store.setAvailable(update.version, update.body);
    store.openModal();
  } catch (e) {
    console.warn('[update] check', errorText(e));
    const text = tr('updates.checkFailed', CHECK_FAILED);
    store.setError(text);
    showToast({ variant: 'danger', title: text, userError: true });
  }
}

function Rows({ rows, testid }: { rows: LicenceRow[]; testid: string }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-licences-scroll">
    <table className="qzn-licences" data-testid={testid}>
      <thead>
        <tr><th>{t('aboutPage.name')}</th><th>{t('aboutPage.version')}</th><th>{t('aboutPage.author')}</th><th>{t('aboutPage.licence')}</th></tr>
      </thead>
      <tbody>
        {rows.map((r) => (
          <tr key={`${r.name}@${r.version}`} data-name={r.name}><td>{r.name}</td><td>{r.version}</td><td>{r.author || '—'}</td><td>{r.licence}</td></tr>
        ))}
      </tbody>
    </table>
    </div>
  );
}

export function AboutSection() {
  const { t } = useTranslation();
  const replayOnboarding = useOnboardingStore((s) => s.actions.replay);
  const status = useUpdateStore((s) => s.status);
  const available = useUpdateStore((s) => s.availableVersion);
  const [version, setVersion] = useState(table.version);
  const [desktop, setDesktop] = useState(false);
  useEffect(() => {
    let gone = false;
    framework.appVersion().then((v) => !gone && v && setVersion(v), () => undefined);
    framework.osPlatform().then((p) => !gone && setDesktop(DESKTOP.includes(p)), () => undefined);
    return () => {
      gone = true;
    };
  }, []);
  const copy = () => {
    void Promise.resolve(navigator.clipboard?.writeText(version)).then(
      () => showToast({ variant: 'success', title: t('aboutPage.versionCopied', 'Version copiée') }),
      () => undefined,
    );
  };
  const key = updateButtonKey(status);
  const onUpdate = () => {
    if (status === 'available') useUpdateStore.getState().actions.openModal();
    else void checkForUpdate();
  };
  return (
    <div className="qzn-settings-section" data-testid="about-section">
      <h3>
        <button type="button" className="qzn-link" title={t('aboutPage.copyVersion')} onClick={copy} data-testid="about-version">Qu3nzo v{version}</button>
      </h3>
      <p className="qzn-profile-muted" data-testid="about-stack">{t('aboutPage.stack')}</p>
      <p>{t('aboutPage.tagline', 'Plateforme sociale gaming tout-en-un — chat, voice WebRTC, stats, RCON, IA')}</p>
      <div className="qzn-about-actions">
        <button type="button" className="qzn-btn qzn-btn-secondary" onClick={replayOnboarding} data-testid="replay-onboarding">{t('about.replayOnboarding')}</button>
        {desktop && (
          <button type="button" className="qzn-btn qzn-btn-primary" onClick={onUpdate} disabled={key === 'checking' || key === 'installing'} data-testid="about-update" data-status={status}>
            {t(`aboutPage.${key}`, { version: available ?? '' })}
          </button>
        )}
      </div>
      <details data-testid="about-licences">
        <summary>{t('aboutPage.licences')} ({table.frontEnd.length + table.backEnd.length})</summary>
        <h4>{t('aboutPage.frontEnd')}</h4>
        <Rows rows={table.frontEnd} testid="licences-front" />
        <h4>{t('aboutPage.backEnd')}</h4>
        <Rows rows={table.backEnd} testid="licences-back" />
        <p className="qzn-profile-muted" data-testid="about-notices">{t('aboutPage.notices')}</p>
      </details>
    </div>
  );
}
