import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.resetModules();
});

const stored = (token: string, userId = '7') => ({ token, user_id: userId, display_name: `user${userId}`, nickname: '', tier: 'normal', trust_score: 50 });
const flush = () => new Promise((r) => setTimeout(r, 0));

/** The page signed in as user 7 with token "tok", watching its launch key,
 *  on a bridge double that also tells the client's state. */
async function signedInPage() {
  const { installBridgeDouble } = await import('../bridge/double');
  const bridge = await import('../bridge');
  const b = installBridgeDouble();
  const states = new Set<(s: 'up' | 'down') => void>();
  const transport = { ...b, invoke: b.invoke, listen: b.listen, onState: (h: (s: 'up' | 'down') => void) => (states.add(h), () => states.delete(h)) };
  bridge.setTransport(transport);
  b.handle('auth_clear_session', () => null).handle('activity_track', () => null);
  (await import('../i18n')).initI18n();
  const { useAuthStore } = await import('../stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'user7', nickname: 'user7' }, status: 'connected', hydrated: true });
  const { useToastStore } = await import('../stores/toast');
  window.history.replaceState(null, '', '/#key=old');
  bridge.takeLaunchKey();
  const stopKey = bridge.watchLaunchKey();
  const stopCheck = (await import('./relaunch')).watchRelaunch();
  const newKey = async (key: string) => {
    window.history.replaceState(null, '', `/#key=${key}`);
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    await flush();
  };
  const tell = (s: 'up' | 'down') => [...states].forEach((h) => h(s));
  const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title]);
  return { b, bridge, useAuthStore, newKey, tell, toasts, stop: () => (stopKey(), stopCheck()) };
}

describe('a new launch key', () => {
  it('checks the session with the client at once: kept, replaced by the one restored, or ended with one sentence', async () => {
    const lost = 'Le client Qu3nzo a redémarré sans reprendre ta session : reconnecte-toi.';
    const switched = 'Le client Qu3nzo a maintenant la session de user9 : cet onglet continue avec ce compte.';
    const cases: { name: string; load: () => unknown; token: string | null; user: string | null; toasts: string[][] }[] = [
      { name: 'the same session restored', load: () => stored('tok'), token: 'tok', user: '7', toasts: [] },
      { name: 'another session restored', load: () => stored('other', '9'), token: 'other', user: '9', toasts: [['warning', switched]] },
      { name: 'the same account signed in again', load: () => stored('again', '7'), token: 'again', user: '7', toasts: [] },
      { name: 'no session restored', load: () => null, token: null, user: null, toasts: [['warning', lost]] },
      {
        name: 'a keyring that cannot be read',
        load: () => {
          throw new Error('Lecture Keychain : indisponible');
        },
        token: null,
        user: null,
        toasts: [['warning', lost]],
      },
    ];
    for (const c of cases) {
      vi.resetModules();
      const page = await signedInPage();
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      page.b.handle('auth_load_session', c.load);
      await page.newKey('new');
      await flush();
      const s = page.useAuthStore.getState();
      expect([c.name, s.token, s.user?.id ?? null], c.name).toEqual([c.name, c.token, c.user]);
      expect(s.status, c.name).toBe(c.token ? 'connected' : 'disconnected');
      expect(page.toasts(), c.name).toEqual(c.toasts);
      // The keyring keeps its session for the next launch: the page only lets go of its own.
      expect(page.b.callsOf('auth_clear_session'), c.name).toEqual([]);
      warn.mockRestore();
      page.stop();
    }
  });

  it.each([
    { language: 'fr', said: 'Le client Qu3nzo a maintenant la session de Nova : cet onglet continue avec ce compte.' },
    { language: 'en', said: 'The Qu3nzo client now holds the session of Nova: this tab carries on with that account.' },
    { language: 'ja', said: 'Qu3nzo クライアントは現在 Nova のセッションを保持しています。このタブはそのアカウントで続行します。' },
    { language: 'ar', said: 'يحمل عميل Qu3nzo الآن جلسة Nova: تتابع علامة التبويب هذه بهذا الحساب.' },
  ])('says once, in $language, by its nickname, which account the tab now shows', async ({ language, said }) => {
    const page = await signedInPage();
    const { inLanguage } = await import('../i18n/testing');
    const { withoutIsolates } = await import('../i18n/bidi');
    page.b.handle('auth_load_session', () => ({ ...stored('other', '9'), nickname: 'Nova' }));
    try {
      await inLanguage(language, async () => {
        await page.newKey('new');
        await flush();
        // The same session found again at the next key says nothing more.
        await page.newKey('newer');
        await flush();
        expect(page.b.callsOf('auth_load_session')).toHaveLength(2);
        expect(page.toasts().map(([v, title]) => [v, withoutIsolates(title)])).toEqual([['warning', said]]);
        expect(page.useAuthStore.getState().user).toMatchObject({ id: '9', nickname: 'Nova' });
      });
    } finally {
      page.stop();
    }
  });

  it('holds the calls made with a session until the client has restored it', async () => {
    const page = await signedInPage();
    let answer: (v: unknown) => void = () => undefined;
    page.b.handle('auth_load_session', () => new Promise((r) => (answer = r))).handle('friends_list', () => []);
    await page.newKey('new');
    const listed = page.bridge.invoke('friends_list', { token: 'tok' });
    void page.bridge.invoke('bot_js_challenge_issue').catch(() => undefined);
    await flush();
    // Only the check and the call without a session went out.
    expect(page.b.calls.map((c) => c.cmd)).toEqual(['auth_load_session', 'bot_js_challenge_issue']);
    answer(stored('tok'));
    await listed;
    expect(page.b.calls.map((c) => c.cmd)).toEqual(['auth_load_session', 'bot_js_challenge_issue', 'friends_list']);
    page.stop();
  });

  it('asks again once a client that did not answer the new key answers', async () => {
    const page = await signedInPage();
    const { CommandFailure } = page.bridge;
    let reachable = false;
    page.b.handle('auth_load_session', () => {
      if (!reachable) throw new CommandFailure('Client Qu3nzo injoignable.', false, true);
      return stored('tok');
    });
    await page.newKey('new');
    page.tell('down');
    expect(page.useAuthStore.getState().token).toBe('tok');
    expect(page.b.callsOf('auth_load_session')).toHaveLength(1);
    reachable = true;
    page.tell('up');
    await flush();
    expect(page.b.callsOf('auth_load_session')).toHaveLength(2);
    expect(page.useAuthStore.getState()).toMatchObject({ token: 'tok', status: 'connected' });
    expect(page.toasts()).toEqual([]);
    page.stop();
  });

  it('asks nothing when the key is the one kept, or nobody is signed in', async () => {
    const page = await signedInPage();
    page.b.handle('auth_load_session', () => null);
    await page.newKey('old');
    expect(page.b.callsOf('auth_load_session')).toEqual([]);
    page.useAuthStore.setState({ token: null, user: null, status: 'disconnected' });
    await page.newKey('newer');
    expect(page.b.callsOf('auth_load_session')).toEqual([]);
    page.stop();
  });
});

describe('a session the client refuses', () => {
  const ended = 'Ta session a pris fin : reconnecte-toi.';
  const switched = 'Le client Qu3nzo a maintenant la session de user9 : cet onglet continue avec ce compte.';
  const refusal = 'Session expirée, reconnecte-toi';

  it('sends the page to the sign-in form with one sentence when the keyring holds no session, and carries on with one it holds', async () => {
    const cases: { name: string; load: () => unknown; token: string | null; user: string | null; toasts: string[][] }[] = [
      { name: 'signed out elsewhere', load: () => null, token: null, user: null, toasts: [['warning', ended]] },
      { name: 'signed in again elsewhere, as another user', load: () => stored('other', '9'), token: 'other', user: '9', toasts: [['warning', switched]] },
      { name: 'the same session, restored', load: () => stored('tok'), token: 'tok', user: '7', toasts: [] },
    ];
    for (const c of cases) {
      vi.resetModules();
      const page = await signedInPage();
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      page.b.handle('auth_load_session', c.load).fail('friends_list', refusal);
      // What the screen said of its own failure goes with the signed-in screens.
      (await import('../toasts')).showToast({ variant: 'danger', title: 'Recherche impossible', description: refusal });
      await expect(page.bridge.invoke('friends_list', { token: 'tok' })).rejects.toThrow();
      await flush();
      const s = page.useAuthStore.getState();
      expect([c.name, s.token, s.user?.id ?? null], c.name).toEqual([c.name, c.token, c.user]);
      expect(s.status, c.name).toBe(c.token ? 'connected' : 'disconnected');
      expect(page.toasts().filter(([v]) => v === 'warning'), c.name).toEqual(c.toasts);
      // A sentence of its own replaces what the screens said of the session before.
      if (c.token !== 'tok') expect(page.toasts(), c.name).toEqual(c.toasts);
      expect(page.b.callsOf('auth_load_session'), c.name).toHaveLength(1);
      expect(page.b.callsOf('auth_clear_session'), c.name).toEqual([]);
      warn.mockRestore();
      page.stop();
    }
  });

  it('asks nothing for a refusal of another token, of another kind, or of a call without a session, and once for refusals that come together', async () => {
    const page = await signedInPage();
    page.b.handle('auth_load_session', () => new Promise(() => undefined))
      .fail('friends_list', refusal)
      .fail('group_create', 'Permission insuffisante')
      .fail('bot_js_challenge_issue', refusal);
    const calls: [string, Record<string, unknown> | undefined][] = [
      ['friends_list', { token: 'old' }],
      ['group_create', { token: 'tok' }],
      ['bot_js_challenge_issue', undefined],
    ];
    for (const [cmd, args] of calls) await page.bridge.invoke(cmd, args).catch(() => undefined);
    await flush();
    expect(page.b.callsOf('auth_load_session')).toEqual([]);
    await Promise.all([1, 2, 3].map(() => page.bridge.invoke('friends_list', { token: 'tok' }).catch(() => undefined)));
    await flush();
    expect(page.b.callsOf('auth_load_session')).toHaveLength(1);
    page.stop();
  });

  it('asks nothing for the refusals of a session the page is ending itself, and keeps what that flow says', async () => {
    // The poll refused before the flow's reply, and after it while the page signs out.
    const cases = ['refused before the reply', 'refused after the reply'];
    for (const name of cases) {
      vi.resetModules();
      const page = await signedInPage();
      const { endingSession } = await import('./relaunch');
      const { showToast } = await import('../toasts');
      page.b.handle('auth_load_session', () => null).fail('friends_list', refusal);
      let answer: () => void = () => undefined;
      page.b.handle('gdpr_delete_account', () => new Promise((r) => (answer = () => r(null))));
      const flow = endingSession(async () => {
        await page.bridge.invoke('gdpr_delete_account', { token: 'tok', confirmPassword: 'x' });
        showToast({ variant: 'success', title: 'Compte supprimé' });
        if (name === 'refused after the reply') await page.bridge.invoke('friends_list', { token: 'tok' }).catch(() => undefined);
        await page.useAuthStore.getState().actions.signOut();
      });
      await flush();
      if (name === 'refused before the reply') await page.bridge.invoke('friends_list', { token: 'tok' }).catch(() => undefined);
      await flush();
      answer();
      await flow;
      await flush();
      expect(page.b.callsOf('auth_load_session'), name).toEqual([]);
      expect(page.toasts(), name).toEqual([['success', 'Compte supprimé']]);
      expect(page.useAuthStore.getState().token, name).toBe(null);
      // Once the flow is over, a refusal of a session the page holds is checked again.
      page.useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'user7', nickname: 'user7' }, status: 'connected' });
      await page.bridge.invoke('friends_list', { token: 'tok' }).catch(() => undefined);
      await flush();
      expect(page.b.callsOf('auth_load_session'), name).toHaveLength(1);
      page.stop();
    }
  });

  it('does not ask again at each poll once the keyring confirmed the session', async () => {
    const page = await signedInPage();
    page.b.handle('auth_load_session', () => stored('tok')).fail('friends_list', refusal);
    for (let i = 0; i < 3; i++) {
      await page.bridge.invoke('friends_list', { token: 'tok' }).catch(() => undefined);
      await flush();
    }
    expect(page.b.callsOf('auth_load_session')).toHaveLength(1);
    expect(page.useAuthStore.getState().token).toBe('tok');
    page.stop();
  });
});
