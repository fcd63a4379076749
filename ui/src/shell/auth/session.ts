// Sign-in results, field errors and the actions shared by the forms.
import i18next from 'i18next';
import { setInterfaceLanguage } from '../i18n';
import { useAuthStore, type Session } from '../stores/auth';
import { showToast } from '../toasts';

export interface LoginResult {
  session: Session;
  atoWarning: { device_unknown?: boolean; country_changed?: boolean; fp_collision_other_user?: boolean } | null;
  requires2fa: boolean;
  locale: string;
}

export function parseLoginResult(raw: Record<string, unknown>): LoginResult {
  const displayName = String(raw.display_name ?? '');
  const nickname = typeof raw.nickname === 'string' && raw.nickname.trim() ? raw.nickname.trim() : displayName;
  const trust = Number(raw.trust_score);
  const locale = typeof raw.locale === 'string' && raw.locale.trim() ? raw.locale.trim() : 'fr';
  return {
    session: {
      token: String(raw.token ?? ''),
      userId: String(raw.user_id ?? ''),
      displayName,
      nickname,
      tier: ['owner', 'official', 'contributor'].includes(String(raw.tier)) ? String(raw.tier) : 'normal',
      trustScore: Number.isFinite(trust) && raw.trust_score !== null && raw.trust_score !== undefined ? trust : 50,
    },
    atoWarning: raw.ato_warning && typeof raw.ato_warning === 'object' ? (raw.ato_warning as LoginResult['atoWarning']) : null,
    requires2fa: raw.requires_2fa === true,
    locale,
  };
}

export { AuthFieldError, toFieldError } from './fieldErrors';

export function showSecurityWarning(w: LoginResult['atoWarning']) {
  if (!w) return;
  const t = i18next.t.bind(i18next);
  const signals: string[] = [];
  if (w.device_unknown) signals.push(t('authRouter.atoNewDevice', 'nouvel appareil détecté'));
  if (w.country_changed) signals.push(t('authRouter.atoCountryChanged', 'changement de pays inhabituel'));
  if (w.fp_collision_other_user) signals.push(t('authRouter.atoSharedDevice', 'appareil partagé avec un autre compte'));
  if (signals.length === 0) return;
  showToast({
    variant: 'warning',
    title: t('authRouter.atoTitle', 'Connexion : signal de sécurité'),
    description: t('authRouter.atoDesc', "Vérifie que c'est bien toi ({{signals}}).", { signals: signals.join(' · ') }),
    durationMs: 8000,
  });
}

/** The success toast of a sign-in or a registration: it says the token is in
 *  the keyring only when it is. */
export function signedInToast(remembered: boolean) {
  const t = i18next.t.bind(i18next);
  showToast({
    variant: 'success',
    title: t('authRouter.signInSuccessTitle', 'Connexion réussie'),
    description: remembered ? t('authRouter.signInSuccessDesc', 'Session enregistrée sur cet ordinateur.') : undefined,
  });
}

/** Opens the signed-in session; answers whether the keyring keeps it for the
 *  next launch (when it does not, one warning says so). */
export async function openSession(result: LoginResult): Promise<boolean> {
  setInterfaceLanguage(result.locale);
  const remembered = await useAuthStore.getState().actions.signIn(result.session);
  if (!remembered) {
    // Signed in for this run only: said once, in the user's language.
    const t = i18next.t.bind(i18next);
    showToast({
      variant: 'warning',
      title: t('authRouter.notRememberedTitle', 'Session non mémorisée'),
      description: t(
        'authRouter.notRememberedDesc',
        'Trousseau du système indisponible : tu restes connecté pour cette fois, mais il faudra te reconnecter au prochain lancement.',
      ),
      durationMs: 12000,
    });
  }
  return remembered;
}
