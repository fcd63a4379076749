import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandFailure, errorText, framework, invoke, isNotFound, isRefusal, listen, onBridgeState, onCallsBack, setTransport, settleSessionCalls, takeLaunchKey, watchLaunchKey } from '.';
import { installBridgeDouble } from './double';
import { REFUSAL_KEYS } from '../../generated/markers';
import { useReloadWhenBack } from '../usePolling';

describe('launch key', () => {
  beforeEach(() => sessionStorage.clear());

  it('moves the key from the fragment to session storage and strips it from the address', () => {
    window.history.replaceState(null, '', '/#key=s3cret');
    expect(takeLaunchKey()).toBe('s3cret');
    expect(window.location.hash).toBe('');
    expect(sessionStorage.getItem('qu3nzo:launchKey')).toBe('s3cret');
    // A reload has no fragment any more: the kept key serves.
    expect(takeLaunchKey()).toBe('s3cret');
  });
});

describe('calls made with a session', () => {
  it('are waited for, answered or failed, while calls without a session are not', async () => {
    const b = installBridgeDouble();
    const answers: Array<() => void> = [];
    const later = () => new Promise<null>((resolve) => answers.push(() => resolve(null)));
    b.handle('profile_view_log', later).handle('slow_public', later);
    b.fail('posts_view_log', 'Session expirée');
    void invoke('slow_public', {});
    void invoke('posts_view_log', { token: 't' }).catch(() => undefined);
    void invoke('profile_view_log', { token: 't', profileUserId: 2 });
    await Promise.resolve();
    let settled = false;
    const waiting = settleSessionCalls(60_000).then(() => (settled = true));
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(false);
    answers[1]();
    await waiting;
    expect(settled).toBe(true);
    // Nothing pending with a session: it resolves at once, the public call still running.
    await settleSessionCalls(60_000);
    answers[0]();
  });

  it('stop being waited for when the budget runs out', async () => {
    installBridgeDouble().handle('stuck', () => new Promise(() => undefined));
    void invoke('stuck', { token: 't' });
    const started = Date.now();
    await settleSessionCalls(20);
    expect(Date.now() - started).toBeLessThan(10_000);
  });
});

/** A bridge double whose `friends_list` fails as with the database away
 *  while `db.lost`. */
function databaseAway() {
  const db = { lost: true };
  const b = installBridgeDouble().handle('friends_list', () => {
    if (db.lost) throw new CommandFailure('Connexion base de données : serveur injoignable, réessaie dans un instant.');
    return [];
  });
  return { b, db };
}

describe('calls that answer again', () => {
  it('are told once after calls failed for a client or a database out of reach, by the next call with a session that answers', async () => {
    const { b, db } = databaseAway();
    b.handle('plugin:sql|select', () => [])
      .handle('notifications_list', () => [])
      .fail('group_about', 'Groupe introuvable.')
      .handle('ping', () => {
        throw new CommandFailure('Client Qu3nzo injoignable.', false, true);
      });
    let told = 0;
    const off = onCallsBack(() => told++);
    const settle = () => new Promise((r) => setTimeout(r, 0));
    const cases: [string, () => Promise<unknown>, number][] = [
      // A refusal of the command itself is no outage.
      ['a refusal, then an answer', async () => { await invoke('group_about', { token: 't' }).catch(() => undefined); await invoke('notifications_list', { token: 't' }); }, 0],
      ['the database lost, a local call answers', async () => { await invoke('friends_list', { token: 't' }).catch(() => undefined); await invoke('plugin:sql|select', {}); }, 0],
      ['the database back', async () => { db.lost = false; await invoke('friends_list', { token: 't' }); await invoke('friends_list', { token: 't' }); }, 1],
      ['the client out of reach, then back', async () => { await invoke('ping', { token: 't' }).catch(() => undefined); await invoke('friends_list', { token: 't' }); }, 2],
      // A reload's own calls, some answering while others fail again: no new return at once.
      ['calls sent together, one failing', async () => { db.lost = true; await Promise.all([invoke('notifications_list', { token: 't' }), invoke('friends_list', { token: 't' }).catch(() => undefined), invoke('notifications_list', { token: 't' })]); }, 2],
      ['a call sent after the failure answers', () => invoke('notifications_list', { token: 't' }), 3],
    ];
    for (const [name, run, after] of cases) {
      await run();
      await settle();
      expect([name, told]).toEqual([name, after]);
    }
    off();
    // The back end's sentences for a lost database read in the user's language.
    const { initI18n } = await import('../i18n');
    const i18n = (await import('i18next')).default;
    initI18n();
    await i18n.changeLanguage('en');
    expect(new CommandFailure('Connexion base de données : serveur injoignable, réessaie dans un instant.').message).toBe('Database connection: the server cannot be reached, try again in a moment.');
    expect(new CommandFailure("Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant.").message).toBe('Database connection: the server did not answer in time, try again in a moment.');
    await i18n.changeLanguage('fr');
    // A driver's own words for a lost server count as well.
    expect(new CommandFailure("Can't connect to server on '127.0.0.1' (111)").unreachable).toBe(true);
    expect(new CommandFailure('Connexion base de données : le serveur n\'a pas répondu à temps, réessaie dans un instant.').unreachable).toBe(true);
    expect(new CommandFailure('Partie introuvable.').unreachable).toBe(false);
  });
});

describe('bridge', () => {
  it('passes answers and French failures through', async () => {
    const b = installBridgeDouble();
    b.handle('greet', (a) => `Salut ${a?.name}`).fail('auth_login', 'Email ou mot de passe incorrect.');
    expect(await invoke('greet', { name: 'Ana' })).toBe('Salut Ana');
    await expect(invoke('auth_login', {})).rejects.toThrow('Email ou mot de passe incorrect.');
    expect(errorText(new CommandFailure('x'))).toBe('x');
    expect(errorText('texte')).toBe('texte');
  });

  it('answers framework calls with their fallback when the back end has no such command', async () => {
    installBridgeDouble();
    expect(await framework.windowLabel()).toBe('main');
    expect(await framework.appVersion()).toBeNull();
    const failure = await invoke('nope').catch((e) => e);
    expect(isNotFound(failure)).toBe(true);
  });

  it('lets a real failure of a framework call through', async () => {
    installBridgeDouble().fail('plugin:app|version', 'Version illisible');
    await expect(framework.appVersion()).rejects.toThrow('Version illisible');
  });

  it('names the calling window and passes window commands through', async () => {
    const b = installBridgeDouble().handle('plugin:window|is_maximized', () => true).handle('plugin:webview|set_webview_zoom', () => null);
    expect(await framework.windowIsMaximized()).toBe(true);
    await framework.setZoom(1.25);
    expect(b.callsOf('plugin:webview|set_webview_zoom')[0]).toEqual({ label: 'main', value: 1.25 });
    window.history.replaceState(null, '', '/?window=voice-overlay');
    expect(await framework.windowLabel()).toBe('voice-overlay');
    window.history.replaceState(null, '', '/');
  });
});

/** A WebSocket stand-in: every socket made is kept, opened or closed by the test. */
class FakeSocket {
  static made: FakeSocket[] = [];
  static OPEN = 1;
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onmessage: ((e: { data: string }) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.made.push(this);
  }
  send(d: string) {
    this.sent.push(d);
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  close() {
    this.readyState = 3;
    this.onclose?.();
  }
  answer(value: unknown) {
    const { id } = JSON.parse(this.sent[this.sent.length - 1]);
    this.onmessage?.({ data: JSON.stringify({ id, ok: true, value }) });
  }
  refuse(error: string, key?: string) {
    const { id } = JSON.parse(this.sent[this.sent.length - 1]);
    this.onmessage?.({ data: JSON.stringify(key === undefined ? { id, ok: false, error } : { id, ok: false, error, key }) });
  }
}

describe('the client socket across a restart', () => {
  const realSocket = globalThis.WebSocket;
  beforeEach(() => {
    FakeSocket.made = [];
    sessionStorage.clear();
    (globalThis as { WebSocket: unknown }).WebSocket = FakeSocket;
  });
  afterEach(() => {
    (globalThis as { WebSocket: unknown }).WebSocket = realSocket;
    setTransport(null);
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));

  it('turns down when the socket closes and up again on the address of a new key, taken from the fragment', async () => {
    window.history.replaceState(null, '', '/#key=old');
    setTransport(null);
    const states: string[] = [];
    const off = onBridgeState((s) => states.push(s));
    const stopWatching = watchLaunchKey();
    listen('ws://state', () => undefined);
    const first = FakeSocket.made[0];
    expect(first.url).toContain('key=old');
    first.open();
    const call = invoke('ping');
    await flush();
    first.answer('pong');
    expect(await call).toBe('pong');
    // The client stops: the call in flight fails and the state turns down.
    const lost = invoke('slow');
    await flush();
    first.close();
    await expect(lost).rejects.toThrow('Connexion au client perdue.');
    expect(states).toEqual(['up', 'down']);
    // The new launch address changes only the fragment: the key is taken at once.
    window.history.replaceState(null, '', '/#key=new');
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    const next = FakeSocket.made[FakeSocket.made.length - 1];
    expect(next.url).toContain('key=new');
    expect(window.location.hash).toBe('');
    expect(sessionStorage.getItem('qu3nzo:launchKey')).toBe('new');
    next.open();
    expect(states).toEqual(['up', 'down', 'up']);
    const after = invoke('ping');
    await flush();
    next.answer('pong');
    expect(await after).toBe('pong');
    stopWatching();
    off();
  });

  it('keeps the key a failure carries beside its sentence; a failure without one is keyed by its sentence', async () => {
    window.history.replaceState(null, '', '/#key=k');
    setTransport(null);
    const failed = async (error: string, key?: string) => {
      const call = invoke('group_party_get');
      await flush();
      FakeSocket.made[FakeSocket.made.length - 1].refuse(error, key);
      return call.then(() => null, (e: unknown) => e as CommandFailure);
    };
    invoke('ping').catch(() => undefined);
    FakeSocket.made[0].open();
    const slug = await failed('Le slug « a » est déjà utilisé.', 'r00000001');
    expect([slug?.detail, slug?.key]).toEqual(['Le slug « a » est déjà utilisé.', 'r00000001']);
    const gone = await failed('Partie introuvable.');
    expect([gone?.detail, gone?.key, isRefusal(gone, 'PARTY_NOT_FOUND')]).toEqual(['Partie introuvable.', REFUSAL_KEYS.PARTY_NOT_FOUND, true]);
  });

  it('fails a call as "Client Qu3nzo injoignable." when the socket cannot open', async () => {
    window.history.replaceState(null, '', '/#key=k');
    setTransport(null);
    const states: string[] = [];
    onBridgeState((s) => states.push(s));
    const call = invoke('ping');
    FakeSocket.made[0].close();
    await expect(call).rejects.toThrow('Client Qu3nzo injoignable.');
    expect(states).toEqual(['down']);
  });
});

describe('screens that failed while the database was away', () => {
  it('reload once each time calls answer again, also when calls answered just before the failure showed, and not while they show their content', async () => {
    const { db } = databaseAway();
    const poll = () => invoke('friends_list', { token: 't' }).catch(() => undefined);
    const reload = vi.fn();
    const { rerender, unmount } = renderHook(({ failed }) => useReloadWhenBack(reload, failed), { initialProps: { failed: false } });
    // Showing its content, the screen does not reload when calls come back.
    await act(poll);
    db.lost = false;
    await act(poll);
    expect(reload).toHaveBeenCalledTimes(0);
    // Calls came back between its failure and the screen showing it: it reloads at once, once.
    rerender({ failed: true });
    expect(reload).toHaveBeenCalledTimes(1);
    rerender({ failed: true });
    await act(poll);
    expect(reload).toHaveBeenCalledTimes(1);
    // Lost again, then back: once more.
    db.lost = true;
    await act(poll);
    db.lost = false;
    await act(poll);
    await act(poll);
    expect(reload).toHaveBeenCalledTimes(2);
    unmount();
    db.lost = true;
    await act(poll);
    db.lost = false;
    await act(poll);
    expect(reload).toHaveBeenCalledTimes(2);
  });
});
