import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { GdprSection } from './GdprSection';
import { SuggestedGroups, VerifiedLinks } from './GamesSection';
import { SecuritySection } from './SecuritySection';
import { TrustSection } from './TrustSection';
// The streaming area registers the clip service's linker.
import '../../streaming';

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title]);
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const typeIn = (id: string, value: string) => fireEvent.change(document.getElementById(id)!, { target: { value } });

describe('account security', () => {
  it('refuses a 7-character password before any call and sends 8', async () => {
    const bridge = installBridgeDouble().handle('auth_2fa_status', () => ({ enrolled: false })).handle('auth_change_password', () => null);
    render(<SecuritySection />);
    typeIn('security-current-password', 'ancienmdp');
    type('Nouveau mot de passe', '1234567');
    type('Confirmer le mot de passe', '1234567');
    fireEvent.click(screen.getByTestId('security-password-submit'));
    expect(toasts()).toEqual([['danger', 'Mot de passe trop court']]);
    type('Nouveau mot de passe', '12345678');
    type('Confirmer le mot de passe', '12345678');
    fireEvent.click(screen.getByTestId('security-password-submit'));
    await waitFor(() => expect(bridge.callsOf('auth_change_password')).toEqual([{ token: 'tok', currentPassword: 'ancienmdp', newPassword: '12345678' }]));
    await waitFor(() => expect((screen.getByLabelText('Nouveau mot de passe') as HTMLInputElement).value).toBe(''));
  });

  it('shows an address refusal under the field and clears it on typing', async () => {
    installBridgeDouble().handle('auth_2fa_status', () => ({})).fail('auth_change_email', "Format d'email invalide");
    render(<SecuritySection />);
    type('Nouvelle adresse email', 'x@y');
    typeIn('security-email-password', 'pw');
    fireEvent.click(screen.getByTestId('security-email-submit'));
    await screen.findByText("Format d'email invalide");
    expect(toasts()).toEqual([]);
    type('Nouvelle adresse email', 'x@y.fr');
    expect(screen.queryByText("Format d'email invalide")).toBeNull();
  });

  it('enrols with a code typed in pairs, then shows the switches', async () => {
    let enrolled = false;
    const bridge = installBridgeDouble()
      .handle('auth_2fa_status', () => ({ enrolled, login_required: false, recovery_enabled: enrolled }))
      .handle('auth_2fa_generate_secret', () => ({ secret_base32: 'JBSWY3DPEHPK3PXP', otpauth_url: 'otpauth://x', qr_png_base64: 'AAAA', issuer: 'Qu3nzo', digits: 6, period_seconds: 30 }))
      .handle('auth_2fa_enroll', () => {
        enrolled = true;
        return null;
      });
    render(<SecuritySection />);
    fireEvent.click(await screen.findByTestId('twofa-setup'));
    expect(await screen.findByText('JBSWY3DPEHPK3PXP')).toBeTruthy();
    expect(bridge.callsOf('auth_2fa_generate_secret')).toEqual([{ account: 'Zed' }]);
    type('Code à 6 chiffres', '12 34 5');
    expect((screen.getByTestId('twofa-activate') as HTMLButtonElement).disabled).toBe(true);
    type('Code à 6 chiffres', '12 34 56');
    fireEvent.click(screen.getByTestId('twofa-activate'));
    await screen.findByTestId('twofa-login-required');
    expect(bridge.callsOf('auth_2fa_enroll')).toEqual([{ token: 'tok', secretBase32: 'JBSWY3DPEHPK3PXP', code: '123456' }]);
    expect(toasts()).toEqual([['success', '2FA activée']]);
  });

  it('keeps the code step with the refusal under the field', async () => {
    installBridgeDouble()
      .handle('auth_2fa_status', () => ({ enrolled: false }))
      .handle('auth_2fa_generate_secret', () => ({ secret_base32: 'S', otpauth_url: '', qr_png_base64: '', issuer: 'Qu3nzo', digits: 6, period_seconds: 30 }))
      .fail('auth_2fa_enroll', 'Code 2FA invalide');
    render(<SecuritySection />);
    fireEvent.click(await screen.findByTestId('twofa-setup'));
    await screen.findByLabelText('Code à 6 chiffres');
    type('Code à 6 chiffres', '000000');
    fireEvent.click(await screen.findByTestId('twofa-activate'));
    await screen.findByText('Code 2FA invalide');
    expect(screen.getByTestId('twofa-enrol')).toBeTruthy();
  });
});

describe('trust', () => {
  it('lists each resolved report with the date it was resolved and the staff note', async () => {
    const infraction = { id: 1, category: 'spam', content_kind: 'post', reason: 'Liens répétés', resolved_at: '2026-12-01T10:00:00Z', created_at: '2026-11-30T09:00:00Z' };
    installBridgeDouble().handle('me_trust', () => ({
      trust_score: 35,
      infractions: [{ ...infraction, resolution_note: 'Trois liens identiques' }, { ...infraction, id: 2, resolution_note: null, resolved_at: null }],
    }));
    render(<TrustSection />);
    expect(await screen.findByText('35 / 100')).toBeTruthy();
    // The score comes from a store and may show a render before the list.
    const items = await screen.findAllByRole('listitem');
    expect(items.map((li) => li.textContent)).toEqual([
      'spam · post — Validée le 2026-12-01T10:00:00ZLiens répétésNote staff : Trois liens identiques',
      'spam · post — Validée le Liens répétés',
    ]);
  });
});

describe('personal data', () => {
  it('asks for the password, forgets it on cancel and signs out after the deletion', async () => {
    const bridge = installBridgeDouble()
      .handle('gdpr_delete_account', () => ({ deleted_user_id: 7, anonymized_at_unix: 1, tables_cleared: [], remote_files_deleted: 0 }))
      .handle('auth_clear_session', () => null);
    render(<GdprSection />);
    fireEvent.click(screen.getByTestId('gdpr-delete'));
    fireEvent.click(screen.getByTestId('gdpr-delete-confirm'));
    expect(toasts()).toEqual([['danger', 'Mot de passe requis']]);
    type('Mot de passe actuel', 'secret123');
    fireEvent.click(screen.getByText('Annuler'));
    fireEvent.click(screen.getByTestId('gdpr-delete'));
    expect((screen.getByLabelText('Mot de passe actuel') as HTMLInputElement).value).toBe('');
    type('Mot de passe actuel', 'secret123');
    fireEvent.click(screen.getByTestId('gdpr-delete-confirm'));
    await waitFor(() => expect(useAuthStore.getState().token).toBeNull());
    expect(bridge.callsOf('gdpr_delete_account')).toEqual([{ token: 'tok', confirmPassword: 'secret123' }]);
    expect(toasts()).toContainEqual(['success', 'Compte supprimé']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('verified links', () => {
  it('shows the preview warning for a provider without client id and opens nothing', async () => {
    const bridge = installBridgeDouble()
      .handle('social_links_list', () => [{ provider: 'steam', external_id: '76561197960287930', external_username: 'Gabe', avatar_url: null, linked_at: '2026-06-23T10:00:00Z' }])
      .handle('social_links_oauth_start', () => 'https://id.example/authorize?client_id=__CLIENT_ID_NOT_CONFIGURED__&state=ab')
      .handle('plugin:opener|open_url', () => null);
    render(<VerifiedLinks />);
    await screen.findByText('Gabe');
    const epic = document.querySelector('[data-provider="epic"]') as HTMLElement;
    fireEvent.click(epic.querySelector('button')!);
    await waitFor(() => expect(toasts()).toEqual([['warning', 'OAuth en preview']]));
    expect(bridge.callsOf('social_links_oauth_start')).toEqual([{ provider: 'epic' }]);
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([]);
  });
});

describe('suggested game groups', () => {
  const match = (groupId: string, game: string) => ({
    user_game_id: game, user_game_name: game.toUpperCase(), user_game_source: 'steam', group_id: groupId, group_name: `Groupe ${groupId}`,
    group_icon: null, group_description: null, member_count: 3,
  });

  it('joins a suggested group and drops every entry of it', async () => {
    const bridge = installBridgeDouble()
      .handle('groups_match_installed_games', () => [match('A1', 'cs2'), match('B2', 'cs2'), match('A1', 'csgo')])
      .handle('group_join_by_id', () => null);
    render(<SuggestedGroups />);
    await waitFor(() => expect(document.querySelectorAll('[data-group="A1"]')).toHaveLength(2));
    fireEvent.click(document.querySelector('[data-group="A1"] button')!);
    await waitFor(() => expect(document.querySelectorAll('[data-group="A1"]')).toHaveLength(0));
    expect(bridge.callsOf('group_join_by_id')).toEqual([{ token: 'tok', groupId: 'A1' }]);
    expect(toasts()).toEqual([['success', 'Groupe rejoint']]);
    expect(document.querySelectorAll('[data-group="B2"]')).toHaveLength(1);
  });

  it('stays empty and silent when the suggestions fail, and keeps a refused group', async () => {
    const failing = installBridgeDouble().fail('groups_match_installed_games', 'groups_match_installed_games: no such table');
    render(<SuggestedGroups />);
    await waitFor(() => expect(failing.callsOf('groups_match_installed_games')).toHaveLength(1));
    await Promise.resolve();
    expect(screen.queryByTestId('suggested-groups')).toBeNull();
    expect(toasts()).toEqual([]);
    cleanup();
    installBridgeDouble().handle('groups_match_installed_games', () => [match('A1', 'cs2')]).fail('group_join_by_id', 'Groupe introuvable');
    render(<SuggestedGroups />);
    fireEvent.click(await screen.findByText('Rejoindre'));
    await waitFor(() => expect(toasts()).toEqual([['danger', 'Impossible de rejoindre']]));
    expect(document.querySelectorAll('[data-group="A1"]')).toHaveLength(1);
  });
});

// The clip-service row: what is pasted reaches `medal_link` trimmed, a link
// shows its name and unlinks the provider "medal", a refusal keeps the form
// with the back end's sentence.
const medalToasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description]);
const row = () => screen.getByTestId('medal-link');
const paste = (value: string) => fireEvent.change(within(row()).getByLabelText('URL du profil Medal ou userId'), { target: { value } });
const submit = () => fireEvent.click(within(row()).getByRole('button', { name: 'Connecter' }));

describe('clip-service link', () => {
  it.each([
    ['a profile address', '  https://medal.tv/users/987654/clips  ', 'https://medal.tv/users/987654/clips'],
    ['a bare id', '12345', '12345'],
  ])('links from %s and shows the account name', async (_what, typed, sent) => {
    let linked = false;
    const bridge = installBridgeDouble()
      .handle('social_links_list', () => (linked ? [{ provider: 'medal', external_id: '987654', external_username: 'ZedClips', avatar_url: null, linked_at: null }] : []))
      .handle('medal_link', () => {
        linked = true;
        return { provider: 'medal', external_id: '987654', external_username: 'ZedClips', avatar_url: null, linked_at: null };
      });
    render(<VerifiedLinks />);
    await waitFor(() => expect(bridge.callsOf('social_links_list')).toHaveLength(1));
    paste(typed);
    submit();
    await waitFor(() => expect(bridge.callsOf('medal_link')).toEqual([{ token: 'tok', input: sent }]));
    await waitFor(() => expect(within(row()).getByTestId('link-name').textContent).toBe('ZedClips'));
    expect(row().dataset.linked).toBe('true');
    expect(medalToasts()).toContainEqual(['success', 'Medal connecté', 'ZedClips est lié à ton compte.']);
  });

  it('a blank input is refused before any call; a refused link keeps the form and shows the sentence', async () => {
    const refusal = "Identifiant Medal invalide. Colle l'URL de ton profil (medal.tv/users/…) ou ton userId.";
    const bridge = installBridgeDouble().handle('social_links_list', () => []);
    bridge.fail('medal_link', refusal);
    render(<VerifiedLinks />);
    await waitFor(() => expect(bridge.callsOf('social_links_list')).toHaveLength(1));
    paste('   ');
    submit();
    expect(bridge.callsOf('medal_link')).toEqual([]);
    paste('users/abc');
    submit();
    await waitFor(() => expect(medalToasts()).toContainEqual(['danger', 'Liaison impossible', refusal]));
    expect(row().dataset.linked).toBe('false');
    expect((within(row()).getByLabelText('URL du profil Medal ou userId') as HTMLInputElement).value).toBe('users/abc');
  });

  it('"Délier" unlinks the provider medal', async () => {
    let linked = true;
    const bridge = installBridgeDouble()
      .handle('social_links_list', () => (linked ? [{ provider: 'medal', external_id: '42', external_username: null, avatar_url: null, linked_at: null }] : []))
      .handle('social_links_unlink', () => {
        linked = false;
        return null;
      });
    render(<VerifiedLinks />);
    await waitFor(() => expect(within(row()).getByTestId('link-name').textContent).toBe('42'));
    fireEvent.click(within(row()).getByRole('button', { name: 'Délier' }));
    await waitFor(() => expect(bridge.callsOf('social_links_unlink')).toEqual([{ token: 'tok', provider: 'medal' }]));
    await waitFor(() => expect(row().dataset.linked).toBe('false'));
  });

  it('links shown before the session is restored are read once it is', async () => {
    useAuthStore.setState({ token: null });
    const bridge = installBridgeDouble().handle('social_links_list', () => [{ provider: 'medal', external_id: '42', external_username: 'ZedClips', avatar_url: null, linked_at: null }]);
    render(<VerifiedLinks />);
    expect(bridge.callsOf('social_links_list')).toEqual([]);
    useAuthStore.setState({ token: 'tok' });
    await waitFor(() => expect(row().dataset.linked).toBe('true'));
    expect(bridge.callsOf('social_links_list')).toEqual([{ token: 'tok' }]);
    expect(medalToasts()).toEqual([]);
  });
});
