// Sign-in results, field errors and the actions shared by the forms.
import i18next from 'i18next';
import type { AuthSession } from './api';
import { setInterfaceLanguage } from '../i18n';
import { useAuthStore, type Session } from '../stores/auth';
import { showToast } from '../toasts';

export interface LoginResult {
  session: Session;
  atoWarning: { device_unknown?: boolean; country_changed?: boolean; fp_collision_other_user?: boolean } | null;
  requires2fa: boolean;
  locale: string;
}

/** The sign-in answer as the screens use it: a blank nickname reads as the
 *  display name, an unknown tier as "normal", a blank locale as French. */
export function parseLoginResult(raw: AuthSession): LoginResult {
  const displayName = raw.display_name;
  const nickname = raw.nickname.trim() || displayName;
  const locale = raw.locale.trim() || 'fr';
  return {
    session: {
      token: raw.token,
      userId: raw.user_id,
      displayName,
      nickname,
      tier: ['owner', 'official', 'contributor'].includes(raw.tier) ? raw.tier : 'normal',
      trustScore: raw.trust_score,
    },
    atoWarning: raw.ato_warning,
    requires2fa: raw.requires_2fa,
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
