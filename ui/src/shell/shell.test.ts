import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.resetModules();
  vi.useRealTimers();
});

async function withBridge() {
  const { installBridgeDouble } = await import('./bridge/double');
  const b = installBridgeDouble();
  b.handle('bug_report', () => null);
  return b;
}

describe('error capture and toasts', () => {
  it('reports the same error once per 15 s, cut to 2000 characters, never an empty one', async () => {
    vi.useFakeTimers();
    const b = await withBridge();
    const { reportClientError } = await import('./errorCapture');
    reportClientError({ source: 'uncaught', message: 'x'.repeat(3000) });
    reportClientError({ source: 'uncaught', message: 'x'.repeat(3000) });
    reportClientError({ source: 'uncaught', message: '   ' });
    expect(b.callsOf('bug_report')).toHaveLength(1);
    expect((b.callsOf('bug_report')[0]!.input as { message: string }).message).toHaveLength(2000);
    vi.advanceTimersByTime(15_001);
    reportClientError({ source: 'uncaught', message: 'x'.repeat(3000) });
    expect(b.callsOf('bug_report')).toHaveLength(2);
  });

  it('reports a rejected promise without reason as "Promesse rejetée"', async () => {
    const b = await withBridge();
    const { installGlobalErrorCapture } = await import('./errorCapture');
    installGlobalErrorCapture();
    const ev = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(ev, 'reason', { value: undefined });
    window.dispatchEvent(ev);
    await Promise.resolve();
    expect((b.callsOf('bug_report')[0]!.input as { message: string }).message).toBe('Promesse rejetée');
  });

  it('reports danger toasts unless they are user errors', async () => {
    const b = await withBridge();
    const { showToast } = await import('./toasts');
    const { useToastStore } = await import('./stores/toast');
    showToast({ title: 'Connexion impossible', description: 'Mot de passe incorrect.', variant: 'danger', userError: true });
    expect(b.callsOf('bug_report')).toHaveLength(0);
    const id = showToast({ title: 'Oups', variant: 'danger' });
    expect(b.callsOf('bug_report')).toHaveLength(1);
    expect(id).toMatch(/^toast-[0-9a-z]+-[0-9a-z]+$/);
    showToast({ title: 'Enregistré', variant: 'success' });
    // Errors stay until closed; the others go after 4 s.
    expect(useToastStore.getState().toasts.map((t) => t.durationMs)).toEqual([0, 0, 4000]);
    for (let i = 0; i < 8; i++) showToast({ title: `n${i}` });
    expect(useToastStore.getState().toasts.map((t) => t.title)).toEqual(['n3', 'n4', 'n5', 'n6', 'n7']);
  });

  it('shows the same toast asked twice once, counting the repeat and reporting it once', async () => {
    const b = await withBridge();
    const { showToast } = await import('./toasts');
    const { useToastStore } = await import('./stores/toast');
    const long = 'Connexion RCON refusée : '.repeat(12);
    const first = showToast({ title: 'Test RCON échoué', description: long, variant: 'danger' });
    showToast({ title: 'Enregistré', variant: 'success' });
    const again = showToast({ title: 'Test RCON échoué', description: long, variant: 'danger' });
    expect(again).toBe(first);
    // The repeat moves to the end of the stack and starts its time again.
    expect(useToastStore.getState().toasts.map((t) => [t.title, t.repeat])).toEqual([['Enregistré', 1], ['Test RCON échoué', 2]]);
    expect(b.callsOf('bug_report')).toHaveLength(1);
    // Another text or another kind is another toast.
    showToast({ title: 'Test RCON échoué', description: 'Hôte introuvable.', variant: 'danger' });
    showToast({ title: 'Test RCON échoué', description: long, variant: 'warning' });
    expect(useToastStore.getState().toasts).toHaveLength(4);
  });

  it('cuts long texts with an ellipsis', async () => {
    const { cutText } = await import('./toasts');
    expect(cutText('court', 140)).toBe('court');
    expect(cutText('abc   def', 5)).toBe('abc…');
  });
});

describe('session store', () => {
  const stored = { token: 'tok', user_id: '7', display_name: 'Nyx', nickname: '  ', tier: 'contributor', trust_score: 140 };

  // The accounts area loads with the page's first chunk or, with the
  // signed-in screens, once the session is open.
  it.each([
    ['before', true],
    ['after', false],
  ])('restores a stored session and applies tier and trust, the accounts area loaded %s', async (_when, accountsFirst) => {
    const b = await withBridge();
    b.handle('auth_load_session', () => stored);
    const { useAuthStore } = await import('./stores/auth');
    if (accountsFirst) await import('../accounts');
    await useAuthStore.getState().actions.hydrate();
    const { usePermissionsStore } = await import('../accounts');
    expect(useAuthStore.getState()).toMatchObject({ status: 'connected', hydrated: true, token: 'tok', user: { id: '7', displayName: 'Nyx', nickname: 'Nyx' } });
    expect(usePermissionsStore.getState()).toMatchObject({ tier: 'contributor', trustScore: 100 });
  });

  it('tells an area loaded after the sign-out of no session', async () => {
    const b = await withBridge();
    b.handle('auth_load_session', () => stored).handle('auth_clear_session', () => null);
    const { useAuthStore } = await import('./stores/auth');
    await useAuthStore.getState().actions.hydrate();
    await useAuthStore.getState().actions.signOut();
    const { usePermissionsStore } = await import('../accounts');
    expect(usePermissionsStore.getState()).toMatchObject({ tier: 'normal', trustScore: 50 });
  });

  it('leaves a failed restore on the sign-in screens with the error kept', async () => {
    const b = await withBridge();
    b.fail('auth_load_session', 'Trousseau indisponible');
    const { useAuthStore } = await import('./stores/auth');
    await useAuthStore.getState().actions.hydrate();
    expect(useAuthStore.getState()).toMatchObject({ status: 'disconnected', hydrated: true, error: 'Trousseau indisponible' });
  });

  it('opens the session for this run when the keyring cannot keep it, and says so once', async () => {
    const b = await withBridge();
    b.fail('auth_save_session', 'Trousseau du système indisponible : service injoignable');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    (await import('./i18n')).initI18n();
    const { useAuthStore } = await import('./stores/auth');
    const { openSession } = await import('./auth/session');
    const { useToastStore } = await import('./stores/toast');
    const session = { token: 't', userId: '1', displayName: 'A', nickname: 'A', tier: 'normal', trustScore: 50 };
    await openSession({ session, atoWarning: null, requires2fa: false, locale: 'fr' });
    expect(useAuthStore.getState()).toMatchObject({ token: 't', status: 'connected' });
    expect(useToastStore.getState().toasts.map((t) => [t.variant, t.title])).toEqual([['warning', 'Session non mémorisée']]);
    expect(warn).toHaveBeenCalledWith('[auth] the session is not remembered:', 'Trousseau du système indisponible : service injoignable');
    warn.mockRestore();
  });

  it('signs out locally even when clearing the stored session fails', async () => {
    const b = await withBridge();
    b.handle('auth_save_session', () => null).fail('auth_clear_session', 'x');
    const { useAuthStore } = await import('./stores/auth');
    await useAuthStore.getState().actions.signIn({ token: 't', userId: '1', displayName: 'A', nickname: 'A', tier: 'normal', trustScore: 50 });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await useAuthStore.getState().actions.signOut()).toBe(false);
    warn.mockRestore();
    expect(useAuthStore.getState()).toMatchObject({ token: null, status: 'disconnected', hydrated: true });
  });
});

describe('sign-in helpers', () => {
  it('reads the login answer', async () => {
    const { parseLoginResult, toFieldError, AuthFieldError } = await import('./auth/session');
    const r = parseLoginResult({ token: 't', user_id: '3', display_name: 'Kai', nickname: ' ', tier: 'x', trust_score: 50, ato_warning: null, requires_2fa: false, locale: ' ' });
    expect(r).toMatchObject({ requires2fa: false, locale: 'fr', session: { userId: '3', nickname: 'Kai', tier: 'normal', trustScore: 50 } });
    const e = toFieldError(new Error('__EMAIL_TAKEN__ '));
    expect(e).toBeInstanceOf(AuthFieldError);
    expect(e).toMatchObject({ field: 'email', message: 'Cet email est déjà associé à un compte' });
    expect(toFieldError(new Error('__USERNAME_TAKEN__ Pris !'))).toMatchObject({ field: 'pseudo', message: 'Pris !' });
    expect(toFieldError(new Error('Autre'))).not.toBeInstanceOf(AuthFieldError);
  });

  it('validates the registration form', async () => {
    const { registerSchema, loginSchema, fieldErrors, newCaptcha } = await import('./auth/validation');
    const t = (_k: string, f: string) => f;
    const check = (pseudo: string) => {
      const r = registerSchema(t).safeParse({ email: 'a@b.fr', pseudo, password: 'Abcdefg1', confirm: 'Abcdefg1', captcha: '4' });
      return r.success ? null : fieldErrors(r.error).pseudo ?? null;
    };
    expect(check('ab')).toBe('Au moins 3 caractères');
    expect(check('a b c')).toBe('Lettres, chiffres, _ et - uniquement');
    expect(check('Nyx_2')).toBeNull();
    const address = (email: string) => {
      const r = loginSchema(t).safeParse({ email, password: 'Abcdefg1' });
      return r.success ? null : fieldErrors(r.error).email ?? null;
    };
    for (const ok of ['a@b.fr', 'élise@exemple.fr', 'E\u0301lise@exemple.fr', 'νίκος@ιθάκη.ελ', 'さくら@例え.jp', 'علي@مثال.مصر']) expect(address(ok), ok).toBeNull();
    for (const bad of ['plain', 'a@b@c.fr', '@b.fr', 'a b@c.fr', 'a@']) expect(address(bad), bad).toBe('Format email invalide');
    expect(address('')).toBe('Email requis');
    const seq = [0.7, 0.3, 0.9];
    const c = newCaptcha(() => seq.shift()!);
    expect(c).toEqual({ question: '7 − 3', answer: 4 });
  });
});

describe('real-time link and offline queue', () => {
  it('keeps frames queued until the link is connected, then flushes in order', async () => {
    const b = await withBridge();
    const sent: string[] = [];
    b.handle('ws_connect', () => null).handle('ws_disconnect', () => null).handle('ws_send', (a) => void sent.push(String(a?.payload)));
    const { startRealtimeLink } = await import('./realtime');
    const { installOfflineQueue, sendOrQueue, queuedFrames } = await import('./offlineQueue');
    const { useConnectivityStore } = await import('./stores/connectivity');
    (await import('./stores/accountScope')).switchAccount('5');
    installOfflineQueue();
    const stop = startRealtimeLink();
    expect(await sendOrQueue({ type: 'presence.update', presence: 'away', game: null })).toBe(false);
    expect(await sendOrQueue({ type: 'presence.update', presence: 'online', game: null })).toBe(false);
    expect(sent).toEqual([]);
    expect(useConnectivityStore.getState().syncQueueCount).toBe(2);
    expect(JSON.parse(localStorage.getItem('qu3nzo:outbox:v1@5')!)).toHaveLength(2);
    b.emit('ws://state', { kind: 'connected' });
    await vi.waitFor(() => expect(queuedFrames()).toHaveLength(0));
    expect(sent.map((s) => JSON.parse(s).presence)).toEqual(['away', 'online']);
    expect(useConnectivityStore.getState()).toMatchObject({ wsConnected: true, syncQueueCount: 0 });
    stop();
    expect(useConnectivityStore.getState().wsConnected).toBe(false);
    expect(b.callsOf('ws_disconnect')).toHaveLength(1);
  });

  it('keeps a frame whose send fails, with its retry count raised', async () => {
    const b = await withBridge();
    b.handle('ws_connect', () => null).fail('ws_send', 'Lien coupé');
    const { startRealtimeLink } = await import('./realtime');
    const { installOfflineQueue, sendOrQueue, queuedFrames } = await import('./offlineQueue');
    installOfflineQueue();
    startRealtimeLink();
    b.emit('ws://state', { kind: 'connected' });
    expect(await sendOrQueue({ type: 'presence.update', presence: 'busy', game: null })).toBe(false);
    b.emit('ws://state', { kind: 'disconnected' });
    b.emit('ws://state', { kind: 'connected' });
    await vi.waitFor(() => expect(queuedFrames()[0]?.retryCount).toBe(1));
  });

  it('drops frames that are not JSON objects with a text type', async () => {
    const { parseFrame } = await import('./realtime');
    expect(parseFrame('hello')).toBeNull();
    expect(parseFrame('{"kind":"x"}')).toBeNull();
    expect(parseFrame('[1]')).toBeNull();
    expect(parseFrame('{"type":"presence.updated"}')).toEqual({ type: 'presence.updated' });
  });
});
