import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { RefreshCw } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { signInApi } from '../../shell/auth/api';
import type { RegisterArgs } from '../../generated/accounts.records';
import type { TransparencyStats } from '../../generated/staff.records';
import { Button, Input, PasswordInput } from '../../shell/kit';
import { LANGUAGES, pickLanguage, type LanguageCode } from '../../shell/i18n';
import { showToast } from '../../shell/toasts';
import { useNavigationStore } from '../../shell/stores/navigation';
import { AdvertiserHero } from '../../market/ads/Hero';
import { countryHint, deviceFingerprint, scriptChallenge, tzOffsetMinutes } from '../../shell/auth/signals';
import { AuthFieldError, openSession, parseLoginResult, showSecurityWarning, signedInToast } from '../../shell/auth/session';
import { emailSchema, fieldErrors, loginSchema, newCaptcha, passwordRule, registerSchema } from '../../shell/auth/validation';

type Screen = 'login' | 'register' | 'forgot' | 'transparency' | 'advertiser';

function Honeypot({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <input
      name="email_confirm"
      tabIndex={-1}
      autoComplete="off"
      aria-hidden="true"
      className="qzn-honeypot"
      value={value}
      onChange={(e) => onChange(e.target.value)}
    />
  );
}

interface Pending2fa { email: string; password: string; deviceFp: string | null; countryHint?: string; tzOffsetMinutes: number; name: string }

function LoginForm({ go, onTwoFactor, onSignedIn }: { go: (s: Screen) => void; onTwoFactor: (p: Pending2fa) => void; onSignedIn: () => void }) {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [honeypot, setHoneypot] = useState('');
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const parsed = loginSchema(t).safeParse({ email, password });
    if (!parsed.success) return setErrors(fieldErrors(parsed.error));
    setBusy(true);
    try {
      const challenge = await scriptChallenge();
      const hint = countryHint();
      const offset = tzOffsetMinutes();
      const fp = await deviceFingerprint();
      const raw = await signInApi.login({
        email, password, deviceFp: fp, countryHint: hint, tzOffsetMinutes: offset, honeypot,
        jsNonce: challenge?.jsNonce ?? '', jsToken: challenge?.jsToken ?? '',
      });
      const result = parseLoginResult(raw);
      showSecurityWarning(result.atoWarning);
      if (result.requires2fa) {
        onTwoFactor({ email, password, deviceFp: fp, countryHint: hint, tzOffsetMinutes: offset, name: result.session.displayName });
        return;
      }
      signedInToast(await openSession(result));
      onSignedIn();
    } catch (err) {
      showToast({ variant: 'danger', title: t('authRouter.signInFailed', 'Connexion impossible'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="qzn-auth-card" onSubmit={submit} noValidate data-testid="login-form">
      <h1>{t('login.title', 'Connexion')}</h1>
      <p className="qzn-muted">{t('login.subtitle', 'Content de te revoir')}</p>
      <Input id="login-email" name="login-email" type="email" autoComplete="email" label={t('login.email', 'Email')} value={email} error={errors.email}
        onChange={(e) => { setEmail(e.target.value); setErrors((x) => ({ ...x, email: '' })); }} />
      <PasswordInput id="login-password" name="login-password" autoComplete="current-password" label={t('login.password', 'Mot de passe')} value={password} error={errors.password}
        showLabel={t('login.showPassword', 'Afficher le mot de passe')} hideLabel={t('login.hidePassword', 'Masquer le mot de passe')}
        trailing={<button type="button" className="qzn-link" onClick={() => go('forgot')}>{t('login.forgot', 'Oublié ?')}</button>}
        onChange={(e) => { setPassword(e.target.value); setErrors((x) => ({ ...x, password: '' })); }} />
      <Honeypot value={honeypot} onChange={setHoneypot} />
      <Button type="submit" fullWidth loading={busy}>{t('login.submit', 'Se connecter')}</Button>
      <p className="qzn-muted qzn-center">
        {t('login.noAccount', 'Pas encore de compte ?')}{' '}
        <button type="button" className="qzn-link" onClick={() => go('register')}>{t('login.createAccount', 'Créer un compte')}</button>
      </p>
      <footer className="qzn-auth-footer">
        <button type="button" className="qzn-link" onClick={() => go('transparency')}>{t('login.transparency', 'Rapport de transparence')}</button>
        <button type="button" className="qzn-link" onClick={() => go('advertiser')}>{t('login.advertisers', 'Espace annonceurs')}</button>
      </footer>
    </form>
  );
}

function TwoFactorStep({ pending, onDone, onSignedIn }: { pending: Pending2fa; onDone: () => void; onSignedIn: () => void }) {
  const { t } = useTranslation();
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      const raw = await signInApi.loginTwoFactor({
        email: pending.email, password: pending.password, code, deviceFp: pending.deviceFp, countryHint: pending.countryHint, tzOffsetMinutes: pending.tzOffsetMinutes,
      });
      await openSession(parseLoginResult(raw));
      onDone();
      onSignedIn();
      showToast({ variant: 'success', title: t('authRouter.twoFactorDoneTitle', 'Connexion sécurisée'), description: t('authRouter.twoFactorDoneDesc', 'Code 2FA validé, session ouverte.') });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="qzn-auth-card" onSubmit={submit}>
      <h1>{t('twoFactor.title', 'Vérification 2FA')}</h1>
      <p className="qzn-muted">{t('twoFactor.welcome', 'Bienvenue, {{name}}', { name: pending.name })}</p>
      <Input autoFocus inputMode="numeric" label={t('authRouter.twoFactorCode', 'Code')} value={code} error={error} helperText={t('twoFactor.hint', "Application d'authentification · TOTP 30s")}
        onChange={(e) => setCode(e.target.value.replace(/\D/g, '').slice(0, 6))} />
      <Button type="submit" fullWidth loading={busy} disabled={code.length !== 6}>{t('twoFactor.submit', 'Valider et continuer')}</Button>
      <button type="button" className="qzn-link" onClick={() => { onDone(); showToast({ variant: 'warning', title: t('authRouter.twoFactorCancelledTitle', 'Connexion annulée'), description: t('authRouter.twoFactorCancelledDesc', 'Tu peux te reconnecter quand tu veux.') }); }}>
        {t('twoFactor.cancel', 'Revenir à la connexion')}
      </button>
    </form>
  );
}

function RegisterForm({ go, onSignedIn }: { go: (s: Screen) => void; onSignedIn: () => void }) {
  const { t, i18n } = useTranslation();
  const shownAt = useRef(Date.now());
  const typing = useRef({ chars: 0, first: 0 });
  const mouse = useRef({ events: 0, distance: 0, lastX: -1, lastY: -1 });
  const [form, setForm] = useState({ email: '', pseudo: '', password: '', confirm: '', captcha: '' });
  const [captcha, setCaptcha] = useState(() => newCaptcha());
  const [honeypot, setHoneypot] = useState('');
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);

  const field = (k: keyof typeof form) => ({
    value: form[k],
    error: errors[k],
    onChange: (e: React.ChangeEvent<HTMLInputElement>) => {
      if (!typing.current.first) typing.current.first = Date.now();
      typing.current.chars += 1;
      setForm((f) => ({ ...f, [k]: e.target.value }));
      setErrors((x) => ({ ...x, [k]: '' }));
    },
  });

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const parsed = registerSchema(t).safeParse(form);
    if (!parsed.success) return setErrors(fieldErrors(parsed.error));
    if (Number(form.captcha.trim()) !== captcha.answer) {
      setErrors({ captcha: t('register.errCaptchaWrong', 'Mauvaise réponse, réessaie') });
      setCaptcha(newCaptcha());
      setForm((f) => ({ ...f, captcha: '' }));
      return;
    }
    setBusy(true);
    try {
      const elapsed = Date.now() - (typing.current.first || Date.now());
      const typingSpeedCps = typing.current.chars && elapsed >= 100 ? typing.current.chars / (elapsed / 1000) : null;
      const diagonal = Math.hypot(screen.width, screen.height) || 1;
      const mouseEntropy = mouse.current.events < 2 ? 0 : mouse.current.distance / mouse.current.events / diagonal;
      const fp = await deviceFingerprint();
      const challenge = await scriptChallenge();
      const args: RegisterArgs = {
        email: form.email, pseudo: form.pseudo, password: form.password, locale: i18n.language, deviceFp: fp,
        signupDurationMs: Date.now() - shownAt.current, typingSpeedCps: typingSpeedCps ?? undefined, mouseEntropy, captchaMethod: 'arithmetic',
        countryHint: countryHint(), tzOffsetMinutes: tzOffsetMinutes(), honeypot,
      };
      if (challenge) Object.assign(args, challenge);
      const raw = await signInApi.register(args);
      signedInToast(await openSession(parseLoginResult(raw)));
      onSignedIn();
    } catch (err) {
      if (err instanceof AuthFieldError) setErrors({ [err.field]: err.message });
      else showToast({ variant: 'danger', title: t('authRouter.registerFailed', 'Inscription impossible'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };

  const pw = form.password;
  return (
    <form className="qzn-auth-card" onSubmit={submit} noValidate data-testid="register-form"
      onMouseMove={(e) => {
        const m = mouse.current;
        if (m.lastX >= 0) m.distance += Math.hypot(e.clientX - m.lastX, e.clientY - m.lastY);
        m.events += 1;
        m.lastX = e.clientX;
        m.lastY = e.clientY;
      }}>
      <h1>{t('register.title', 'Créer un compte')}</h1>
      <p className="qzn-muted">{t('register.subtitle', 'Rejoins la quènzo')}</p>
      <label className="qzn-field">
        <span className="qzn-field-label">{t('language.title', 'Langue')}</span>
        <select className="qzn-input" value={i18n.language} onChange={(e) => pickLanguage(e.target.value as LanguageCode)} data-testid="register-language">
          {LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>{`${l.flag} ${l.label}`}</option>
          ))}
        </select>
        <span className="qzn-field-help">{t('register.languageHint', "Langue de l'application, modifiable ensuite dans Réglages > Traduction.")}</span>
      </label>
      <Input id="register-email" name="register-email" type="email" label={t('register.email', 'Email')} {...field('email')} />
      <Input id="register-pseudo" name="register-pseudo" label={t('register.pseudo', 'Pseudo')} {...field('pseudo')} />
      <PasswordInput id="register-password" name="register-password" label={t('register.password', 'Mot de passe')} showLabel={t('login.showPassword', 'Afficher le mot de passe')} hideLabel={t('login.hidePassword', 'Masquer le mot de passe')} {...field('password')}
        below={pw ? (
          <ul className="qzn-checks">
            <li className={pw.length >= 8 ? 'ok' : ''}>{t('register.checkLength', '8+ caract.')}</li>
            <li className={/[A-Z]/.test(pw) ? 'ok' : ''}>{t('register.checkUpper', 'Majuscule')}</li>
            <li className={/[0-9]/.test(pw) ? 'ok' : ''}>{t('register.checkDigit', 'Chiffre')}</li>
          </ul>
        ) : null} />
      <PasswordInput id="register-confirm" name="register-confirm" label={t('register.confirm', 'Confirmation')} showLabel={t('login.showPassword', 'Afficher le mot de passe')} hideLabel={t('login.hidePassword', 'Masquer le mot de passe')} {...field('confirm')} />
      <div className="qzn-captcha">
        <Input id="register-captcha" name="register-captcha" inputMode="numeric" label={t('register.captchaQuestion', 'Combien font {{question}} ?', { question: captcha.question })} {...field('captcha')} />
        <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('register.regenerate', 'Régénérer le captcha')} title={t('register.regenerate', 'Régénérer le captcha')}
          onClick={() => { setCaptcha(newCaptcha()); setForm((f) => ({ ...f, captcha: '' })); }}>
          <RefreshCw size={16} />
        </button>
      </div>
      <Honeypot value={honeypot} onChange={setHoneypot} />
      <Button type="submit" fullWidth loading={busy}>{t('register.submit', 'Créer mon compte')}</Button>
      <p className="qzn-muted qzn-center">
        {t('register.haveAccount', 'Déjà un compte ?')}{' '}
        <button type="button" className="qzn-link" onClick={() => go('login')}>{t('register.signIn', 'Se connecter')}</button>
      </p>
    </form>
  );
}

function ForgotForm({ go }: { go: (s: Screen) => void }) {
  const { t } = useTranslation();
  const [step, setStep] = useState<'email' | 'reset'>('email');
  const [email, setEmail] = useState('');
  const [question, setQuestion] = useState('');
  const [totp, setTotp] = useState(false);
  const [tab, setTab] = useState<'question' | 'code'>('question');
  const [form, setForm] = useState({ answer: '', birthDate: '', code: '', password: '', confirm: '' });
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);

  const start = async (e: FormEvent) => {
    e.preventDefault();
    const parsed = emailSchema(t).safeParse({ email });
    if (!parsed.success) return setErrors(fieldErrors(parsed.error));
    setBusy(true);
    try {
      const [q, available] = await Promise.all([
        signInApi.forgotPasswordQuestion(email),
        signInApi.forgotPasswordTotpAvailable(email).catch(() => false),
      ]);
      setQuestion(String(q ?? ''));
      setTotp(available === true);
      setTab('question');
      setStep('reset');
    } catch (err) {
      showToast({ variant: 'danger', title: t('authRouter.recoveryFailed', 'Récupération impossible'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };

  const reset = async (e: FormEvent) => {
    e.preventDefault();
    const errs: Record<string, string> = {};
    if (tab === 'question') {
      if (!form.answer.trim()) errs.answer = t('forgotPassword.errAnswer', 'Réponse requise');
      if (!/^\d{4}-\d{2}-\d{2}$/.test(form.birthDate)) errs.birthDate = t('forgotPassword.errBirthDate', 'Date de naissance requise');
    } else if (!form.code) errs.code = t('forgotPassword.errCode', 'Code requis');
    else if (!/^\d{6}$/.test(form.code)) errs.code = t('forgotPassword.errCodeDigits', 'Code à 6 chiffres attendu');
    const pw = passwordRule(t).safeParse(form.password);
    if (!pw.success) errs.password = pw.error.issues[0].message;
    if (form.password !== form.confirm) errs.confirm = t('register.errConfirm', 'Les mots de passe ne correspondent pas');
    setErrors(errs);
    if (Object.keys(errs).length) return;
    setBusy(true);
    try {
      const deviceFp = await deviceFingerprint();
      if (tab === 'question') await signInApi.forgotPasswordReset({ email, answer: form.answer, birthDate: form.birthDate, newPassword: form.password, deviceFp });
      else await signInApi.forgotPasswordTotp({ email, code: form.code, newPassword: form.password, deviceFp });
      showToast({ variant: 'success', title: t('authRouter.resetDoneTitle', 'Mot de passe réinitialisé'), description: t('authRouter.resetDoneDesc', 'Tu peux maintenant te reconnecter avec ton nouveau mot de passe.') });
      go('login');
    } catch (err) {
      showToast({ variant: 'danger', title: t('authRouter.resetRefused', 'Réinitialisation refusée'), description: errorText(err), userError: true });
    } finally {
      setBusy(false);
    }
  };

  const set = (k: keyof typeof form) => (e: React.ChangeEvent<HTMLInputElement>) =>
    setForm((f) => ({ ...f, [k]: k === 'code' ? e.target.value.replace(/\D/g, '').slice(0, 6) : e.target.value }));
  const today = new Date().toISOString().slice(0, 10);

  return step === 'email' ? (
    <form className="qzn-auth-card" onSubmit={start} noValidate>
      <h1>{t('forgotPassword.title', 'Récupération')}</h1>
      <p className="qzn-muted">{t('forgotPassword.stepEmail', 'Saisis ton email')}</p>
      <Input type="email" label={t('login.email', 'Email')} value={email} error={errors.email} onChange={(e) => setEmail(e.target.value)} />
      <Button type="submit" fullWidth loading={busy}>{t('forgotPassword.next', 'Continuer')}</Button>
      <button type="button" className="qzn-link" onClick={() => go('login')}>{t('forgotPassword.backToLogin', 'Retour à la connexion')}</button>
    </form>
  ) : (
    <form className="qzn-auth-card" onSubmit={reset} noValidate>
      <h1>{t('forgotPassword.title', 'Récupération')}</h1>
      <p className="qzn-muted">{t('forgotPassword.stepReset', 'Question secrète + nouveau mdp')}</p>
      {totp && (
        <div className="qzn-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 'question'} onClick={() => setTab('question')}>{t('forgotPassword.tabQuestion', 'Question secrète')}</button>
          <button type="button" role="tab" aria-selected={tab === 'code'} onClick={() => setTab('code')}>{t('forgotPassword.tabCode', 'Code 2FA')}</button>
        </div>
      )}
      {tab === 'question' ? (
        <>
          <p className="qzn-question">{question}</p>
          <Input label={t('forgotPassword.answer', 'Réponse')} value={form.answer} error={errors.answer} onChange={set('answer')} />
          <Input type="date" max={today} label={t('forgotPassword.birthDate', 'Date de naissance')} value={form.birthDate} error={errors.birthDate} onChange={set('birthDate')} />
        </>
      ) : (
        <Input inputMode="numeric" label={t('forgotPassword.code', 'Code')} helperText={t('forgotPassword.codeHint', 'Saisis le code à 6 chiffres affiché par ton application d’authentification.')} value={form.code} error={errors.code} onChange={set('code')} />
      )}
      <PasswordInput label={t('forgotPassword.newPassword', 'Nouveau mot de passe')} value={form.password} error={errors.password} onChange={set('password')} showLabel={t('login.showPassword', 'Afficher le mot de passe')} hideLabel={t('login.hidePassword', 'Masquer le mot de passe')} />
      <PasswordInput label={t('register.confirm', 'Confirmation')} value={form.confirm} error={errors.confirm} onChange={set('confirm')} showLabel={t('login.showPassword', 'Afficher le mot de passe')} hideLabel={t('login.hidePassword', 'Masquer le mot de passe')} />
      <Button type="submit" fullWidth loading={busy}>{t('forgotPassword.submit', 'Réinitialiser')}</Button>
      <button type="button" className="qzn-link" onClick={() => setStep('email')}>{t('forgotPassword.changeEmail', "Changer d'email")}</button>
      <button type="button" className="qzn-link" onClick={() => go('login')}>{t('forgotPassword.backToLogin', 'Retour à la connexion')}</button>
    </form>
  );
}

const SIGNAL_LABELS: Record<string, string> = {
  honeypot_hit: 'Honeypot déclenché', rapid_signup: 'Inscription en rafale', burst_actions: "Rafale d'actions", device_reuse: "Réutilisation d'appareil",
  ip_reuse: "Réutilisation d'IP", username_pattern: 'Pseudo générique', email_disposable: 'E-mail jetable', reported_as_bot: 'Signalé comme bot',
  ato_brute_force: 'Tentative brute-force', hibp_leaked: 'Mot de passe compromis (HIBP)', sybil_ring: 'Anneau Sybil', shadowban_pattern: 'Comportement post-shadowban',
};

function Transparency({ go }: { go: (s: Screen) => void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<{ data?: TransparencyStats; error?: string } | null>(null);
  if (state === null) {
    setState({});
    signInApi.transparencyStats().then((data) => setState({ data }), (e) => setState({ error: errorText(e) }));
  }
  const d = state?.data;
  const signals = d?.signals_by_type ?? [];
  const top = Math.max(1, ...signals.map((s) => s.count));
  const label = (type: string) => (SIGNAL_LABELS[type] ? t(`transparency.signals.${type}`, SIGNAL_LABELS[type]) : type);
  return (
    <div className="qzn-auth-card qzn-wide">
      <h1>{t('transparency.title', 'Rapport de transparence')}</h1>
      {state?.error ? (
        <p role="alert"><strong>{t('transparency.unavailable', 'Données indisponibles')}</strong> — {state.error}</p>
      ) : !d ? (
        <p className="qzn-muted">…</p>
      ) : (
        <>
          <div className="qzn-tiles">
            <div><strong>{d.week_bots_banned}</strong><span>{t('transparency.botsBanned', 'Bots bannis cette semaine')}</span></div>
            <div><strong>{d.week_accounts_quarantined}</strong><span>{t('transparency.quarantined', 'Comptes en quarantaine')}</span></div>
            <div><strong>{d.week_appeals_granted}</strong><span>{t('transparency.appealsGranted', 'Appels accordés (humains réhabilités)')}</span></div>
            <div><strong>{d.week_honeypots_hit}</strong><span>{t('transparency.honeypotsHit', 'Honeypots déclenchés')}</span></div>
          </div>
          {signals.length === 0 ? (
            <p className="qzn-muted">{t('transparency.noSignals', 'Aucun signal anti-bot enregistré sur les 7 derniers jours.')}</p>
          ) : (
            <ul className="qzn-bars">
              {signals.map((s) => (
                <li key={s.signal_type}><span>{label(s.signal_type)}</span><i style={{ width: `${(s.count / top) * 100}%` }} /><b>{s.count}</b></li>
              ))}
            </ul>
          )}
        </>
      )}
      <button type="button" className="qzn-link" onClick={() => go('login')}>{t('authRouter.backToLogin', 'Retour à la connexion')}</button>
    </div>
  );
}

/** The advertiser space before sign-in: its work needs an account, so it
 *  offers to sign in and opens the space once that is done. */
function AdvertiserSignedOut({ go, signIn }: { go: (s: Screen) => void; signIn: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-auth-card qzn-wide" data-testid="ads-signed-out">
      <AdvertiserHero />
      <p>{t('market.ads.signInFirst', 'Connecte-toi pour soumettre une campagne')}</p>
      <Button fullWidth onClick={signIn} data-testid="ads-sign-in">{t('login.submit', 'Se connecter')}</Button>
      <button type="button" className="qzn-link" onClick={() => go('login')} data-testid="ads-back-to-login">{t('authRouter.backToLogin', 'Retour à la connexion')}</button>
    </div>
  );
}

export function AuthRouter() {
  const [screen, setScreen] = useState<Screen>('login');
  const [pending, setPending] = useState<Pending2fa | null>(null);
  // A sign-in started from the advertiser space lands in the space.
  const [toAdvertiser, setToAdvertiser] = useState(false);
  const go = (s: Screen) => {
    if (s === 'advertiser' || s === 'transparency' || s === 'forgot') setToAdvertiser(false);
    setScreen(s);
  };
  const onSignedIn = () => {
    if (toAdvertiser) useNavigationStore.getState().actions.setMainView('advertiser');
  };
  return (
    <div className="qzn-auth">
      <div className="qzn-auth-brand">
        <img src="/qu3nzo-mark.png" alt="" width={48} height={48} />
        <span>Qu3nzo</span>
      </div>
      {pending ? (
        <TwoFactorStep pending={pending} onDone={() => setPending(null)} onSignedIn={onSignedIn} />
      ) : screen === 'login' ? (
        <LoginForm go={go} onTwoFactor={setPending} onSignedIn={onSignedIn} />
      ) : screen === 'register' ? (
        <RegisterForm go={go} onSignedIn={onSignedIn} />
      ) : screen === 'forgot' ? (
        <ForgotForm go={go} />
      ) : screen === 'transparency' ? (
        <Transparency go={go} />
      ) : (
        <AdvertiserSignedOut go={go} signIn={() => { setToAdvertiser(true); setScreen('login'); }} />
      )}
    </div>
  );
}
