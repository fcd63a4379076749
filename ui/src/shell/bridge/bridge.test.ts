import { beforeEach, describe, expect, it } from 'vitest';
import { CommandFailure, errorText, framework, invoke, isNotFound, takeLaunchKey } from '.';
import { installBridgeDouble } from './double';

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
