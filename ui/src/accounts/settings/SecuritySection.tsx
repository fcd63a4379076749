// Settings › Confidentialité, "Sécurité du compte": password and e-mail
// changes, then the two-factor sign-in (set-up with a QR code, its switches,
// a new secret, turning it off).
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AuthFieldError } from '../../shell/auth/fieldErrors';
import { errorText } from '../../shell/bridge';
import { Button, Input, PasswordInput } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { accountsApi, twoFactorApi, type TwoFactorOffer, type TwoFactorStatus } from '../api';
import { codeDigits, passwordProblem, totpAccountName } from '../security';
import './account.css';

const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

function PasswordChange() {
  const { t } = useTranslation();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const problem = passwordProblem(next, confirmation);
    if (problem === 'short') return danger(t('security.tooShortTitle'), t('security.tooShortDesc'));
    if (problem === 'mismatch') return danger(t('security.mismatchTitle'), t('security.mismatchDesc'));
    setBusy(true);
    try {
      await accountsApi.changePassword(current, next);
      setCurrent('');
      setNext('');
      setConfirmation('');
      showToast({ variant: 'success', title: t('security.passwordChangedTitle'), description: t('security.passwordChangedDesc') });
    } catch (e) {
      danger(t('security.changeFailed'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-settings-card" data-testid="security-password" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h4>{t('security.passwordTitle')}</h4>
      <PasswordInput id="security-current-password" label={t('security.currentPassword')} value={current} onChange={(e) => setCurrent(e.target.value)} autoComplete="current-password" />
      <PasswordInput id="security-new-password" label={t('security.newPassword')} value={next} onChange={(e) => setNext(e.target.value)} autoComplete="new-password" />
      <PasswordInput id="security-confirm-password" label={t('security.confirmPassword')} value={confirmation} onChange={(e) => setConfirmation(e.target.value)} autoComplete="new-password" />
      <div className="qzn-settings-row">
        <Button type="submit" size="sm" loading={busy} disabled={busy || !current || !next || !confirmation} data-testid="security-password-submit">{t('security.changePassword')}</Button>
      </div>
    </form>
  );
}

function EmailChange() {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    try {
      await accountsApi.changeEmail(password, email);
      setEmail('');
      setPassword('');
      showToast({ variant: 'success', title: t('security.emailChangedTitle'), description: t('security.emailChangedDesc') });
    } catch (e) {
      // A refusal of the address goes under its field; the rest is a toast.
      const text = errorText(e);
      if ((e instanceof AuthFieldError && e.field === 'email') || /e-?mail/i.test(text)) setFieldError(text);
      else danger(t('security.changeFailed'), text);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-settings-card" data-testid="security-email" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h4>{t('security.emailTitle')}</h4>
      <Input id="security-new-email" type="email" label={t('security.newEmail')} value={email} error={fieldError} onChange={(e) => { setEmail(e.target.value); setFieldError(null); }} autoComplete="email" />
      <PasswordInput id="security-email-password" label={t('security.currentPassword')} value={password} onChange={(e) => setPassword(e.target.value)} autoComplete="current-password" />
      <div className="qzn-settings-row">
        <Button type="submit" size="sm" loading={busy} disabled={busy || !email.trim() || !password} data-testid="security-email-submit">{t('security.changeEmail')}</Button>
      </div>
    </form>
  );
}

interface TwoFactorState { enrolled: boolean; loginRequired: boolean; recoveryEnabled: boolean }
const NONE: TwoFactorState = { enrolled: false, loginRequired: false, recoveryEnabled: false };

export function twoFactorFromStatus(s: TwoFactorStatus): TwoFactorState {
  return { enrolled: s.enrolled, loginRequired: s.login_required, recoveryEnabled: s.recovery_enabled };
}

function Enrolment({ offer, onDone, onCancel }: { offer: TwoFactorOffer; onDone(): Promise<void>; onCancel(): void }) {
  const { t } = useTranslation();
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(offer.secret_base32);
      showToast({ variant: 'success', title: t('twoFactorSettings.copiedTitle'), description: t('twoFactorSettings.copiedDesc') });
    } catch (e) {
      danger(t('twoFactorSettings.copyFailed'), errorText(e));
    }
  };
  const activate = async () => {
    setBusy(true);
    setError(null);
    try {
      await twoFactorApi.enroll(offer.secret_base32, code);
      await onDone();
      showToast({ variant: 'success', title: t('twoFactorSettings.activatedTitle'), description: t('twoFactorSettings.activatedDesc') });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-2fa-enrol" data-testid="twofa-enrol" onSubmit={(e) => { e.preventDefault(); if (code.length === 6) void activate(); }}>
      <p>{t('twoFactorSettings.step1')}</p>
      {offer.qr_png_base64 && <img className="qzn-2fa-qr" src={`data:image/png;base64,${offer.qr_png_base64}`} alt={t('twoFactorSettings.qrAlt')} width={180} height={180} />}
      <dl className="qzn-2fa-facts">
        <div><dt>{t('twoFactorSettings.secret')}</dt><dd><code data-testid="twofa-secret">{offer.secret_base32}</code> <Button size="sm" variant="ghost" onClick={copy}>{t('twoFactorSettings.copy')}</Button></dd></div>
        <div><dt>{t('twoFactorSettings.issuer')}</dt><dd>{offer.issuer}</dd></div>
        <div><dt>{t('twoFactorSettings.digits')}</dt><dd>{offer.digits}</dd></div>
        <div><dt>{t('twoFactorSettings.period')}</dt><dd>{t('twoFactorSettings.seconds', { n: offer.period_seconds })}</dd></div>
      </dl>
      <p>{t('twoFactorSettings.step2')}</p>
      <Input id="twofa-code" label={t('twoFactorSettings.code')} inputMode="numeric" autoComplete="one-time-code" value={code} error={error} onChange={(e) => { setCode(codeDigits(e.target.value)); setError(null); }} />
      <div className="qzn-settings-row">
        <Button type="submit" size="sm" loading={busy} disabled={busy || code.length !== 6} data-testid="twofa-activate">{t('twoFactorSettings.activate')}</Button>
        <Button size="sm" variant="ghost" onClick={onCancel} disabled={busy}>{t('twoFactorSettings.cancel')}</Button>
      </div>
    </form>
  );
}

function TwoFactor() {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const [state, setState] = useState<TwoFactorState>(NONE);
  const [offer, setOffer] = useState<TwoFactorOffer | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);
  const reload = async () => {
    const next = await twoFactorApi.status().then(twoFactorFromStatus, () => NONE);
    if (alive.current) setState(next);
  };
  useEffect(() => {
    alive.current = true;
    void reload();
    return () => {
      alive.current = false;
    };
  }, []);
  const run = async (key: string, fn: () => Promise<void>) => {
    setBusy(key);
    try {
      await fn();
    } catch (e) {
      danger(t('twoFactorSettings.failed'), errorText(e));
    } finally {
      if (alive.current) setBusy(null);
    }
  };
  const generate = () => run('generate', async () => setOffer(await twoFactorApi.generateSecret(totpAccountName(user))));
  // The switches flip at once and go back on a refusal.
  const flip = (key: 'loginRequired' | 'recoveryEnabled', on: boolean, call: () => Promise<unknown>, done: () => void) =>
    run(key, async () => {
      setState((s) => ({ ...s, [key]: on }));
      try {
        await call();
      } catch (e) {
        setState((s) => ({ ...s, [key]: !on }));
        throw e;
      }
      done();
    });
  const setLogin = (on: boolean) =>
    flip('loginRequired', on, () => twoFactorApi.setLoginRequired(on), () =>
      showToast(on ? { variant: 'success', title: t('twoFactorSettings.loginOnTitle'), description: t('twoFactorSettings.loginOnDesc') } : { variant: 'warning', title: t('twoFactorSettings.loginOffTitle'), description: t('twoFactorSettings.loginOffDesc') }),
    );
  const setRecovery = (on: boolean) =>
    flip('recoveryEnabled', on, () => twoFactorApi.setRecoveryEnabled(on), () =>
      showToast(on ? { variant: 'success', title: t('twoFactorSettings.recoveryOnTitle'), description: t('twoFactorSettings.recoveryOnDesc') } : { variant: 'warning', title: t('twoFactorSettings.recoveryOffTitle'), description: t('twoFactorSettings.recoveryOffDesc') }),
    );
  const disable = () =>
    run('disable', async () => {
      await twoFactorApi.disable();
      setState(NONE);
      setOffer(null);
      showToast({ variant: 'warning', title: t('twoFactorSettings.disabledTitle'), description: t('twoFactorSettings.disabledDesc') });
    });
  return (
    <section className="qzn-settings-card" data-testid="twofa" data-enrolled={state.enrolled}>
      <h4>{t('twoFactorSettings.title')} · <span className={state.enrolled ? 'qzn-accent' : 'qzn-profile-muted'}>{state.enrolled ? t('twoFactorSettings.enabled') : t('twoFactorSettings.disabledState')}</span></h4>
      <p className="qzn-profile-muted">{t('twoFactorSettings.hint')}</p>
      {offer ? (
        <Enrolment key={offer.secret_base32} offer={offer} onCancel={() => setOffer(null)} onDone={async () => { setOffer(null); await reload(); }} />
      ) : state.enrolled ? (
        <>
          <label className="qzn-check">
            <input type="checkbox" role="switch" checked={state.loginRequired} disabled={busy === 'loginRequired'} onChange={(e) => void setLogin(e.target.checked)} data-testid="twofa-login-required" />
            {t('twoFactorSettings.loginRequired')}
          </label>
          <label className="qzn-check">
            <input type="checkbox" role="switch" checked={state.recoveryEnabled} disabled={busy === 'recoveryEnabled'} onChange={(e) => void setRecovery(e.target.checked)} data-testid="twofa-recovery" />
            {t('twoFactorSettings.recovery')}
          </label>
          <div className="qzn-settings-row">
            <Button size="sm" variant="secondary" loading={busy === 'generate'} disabled={busy !== null} onClick={generate}>{t('twoFactorSettings.regenerate')}</Button>
            <Button size="sm" variant="danger" loading={busy === 'disable'} disabled={busy !== null} onClick={disable} data-testid="twofa-disable">{t('twoFactorSettings.disable')}</Button>
          </div>
        </>
      ) : (
        <div className="qzn-settings-row">
          <Button size="sm" loading={busy === 'generate'} disabled={busy !== null} onClick={generate} data-testid="twofa-setup">{t('twoFactorSettings.setup')}</Button>
        </div>
      )}
    </section>
  );
}

export function SecuritySection() {
  const { t } = useTranslation();
  return (
    <section className="qzn-settings-section" data-testid="account-security">
      <h3>{t('security.title')}</h3>
      <h4>{t('security.credentials')}</h4>
      <PasswordChange />
      <EmailChange />
      <TwoFactor />
    </section>
  );
}
