// The composer's other video sources, served by the streaming area, against
// the bridge double and a stand-in media server (fetch): a recording chosen
// becomes the post's hosted video; a clip of the linked clip service goes into
// the text on a line of its own and turns the post into a text post.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { globalSearchResult } from '../../groups/testing';
import { setKitConfig } from '../../shell/kit/config';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { useComposerStore } from '../stores/composer';
import { clipLine, recordingLength } from './compose';
import { PostComposer } from './Composer';
import '../../streaming';

const MEDIA = 'http://127.0.0.1:3000';
let bridge: BridgeDouble;
let fetched: string[] = [];

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  fetched = [];
  setKitConfig({ mediaServerUrl: MEDIA });
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
  bridge = installBridgeDouble().handle('search_global', () => globalSearchResult());
  vi.stubGlobal('fetch', async (url: string) => {
    fetched.push(url);
    const body = { recordings: [{ id: 'rec-1', title: 'Finale LAN', game: 'CS2', size_bytes: 1000, duration_ms: 65000, visibility: 'private', expires_at_ms: null, description: null }] };
    return new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json' } });
  });
  useComposerStore.getState().actions.reset();
  useComposerStore.getState().actions.openCreator('VIDEO');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setKitConfig(null);
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title]);

describe('composer video sources', () => {
  it('"Mes enregistrements" lists the user\'s recordings; choosing one makes the video post publishable', async () => {
    render(<PostComposer />);
    const publish = screen.getByTestId('composer-publish') as HTMLButtonElement;
    expect(publish.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Mes enregistrements' }));
    const list = await screen.findByTestId('composer-recording-list');
    expect(fetched).toEqual([`${MEDIA}/api/recordings/mine?userId=7`]);
    expect(within(list).getByText('CS2 · 1:05')).toBeTruthy();
    fireEvent.click(within(list).getByRole('button', { name: 'Choisir' }));
    expect(useComposerStore.getState().remoteVideo).toEqual({ url: `${MEDIA}/api/recordings/rec-1/file?userId=7`, title: 'Finale LAN' });
    expect(screen.getByText('Vidéo choisie : Finale LAN')).toBeTruthy();
    expect(publish.disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Retirer la vidéo' }));
    expect(useComposerStore.getState().remoteVideo).toBeNull();
    expect(publish.disabled).toBe(true);
  });

  it.each([
    ['an empty text', '', 'https://medal.tv/c/abc'],
    ['a typed text', 'GG wp', 'GG wp\nhttps://medal.tv/c/abc'],
  ])('a Medal clip is added after %s and the post becomes a text post', async (_n, typed, want) => {
    bridge.handle('medal_clips_list', () => [
      { content_id: 'c1', title: 'Ace en B', direct_url: 'https://medal.tv/c/abc', views: 3, likes: 1, length_seconds: 30, created_ts: 1 },
      { content_id: 'c2', title: 'Sans adresse', direct_url: '   ', views: 0, likes: 0, length_seconds: 0, created_ts: 0 },
    ]);
    render(<PostComposer />);
    const editor = screen.getByTestId('composer-editor');
    if (typed) {
      editor.textContent = typed;
      fireEvent.input(editor);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Mes clips Medal' }));
    const list = await screen.findByTestId('composer-clip-list');
    expect(bridge.callsOf('medal_clips_list')).toEqual([{ token: 'tok', limit: null }]);
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
    expect(within(list).getByText('0:30 · 3 vues')).toBeTruthy();
    fireEvent.click(within(list).getByRole('button', { name: 'Choisir' }));
    expect(editor.textContent).toBe(want);
    expect(useComposerStore.getState().type).toBe('TEXT');
    expect(toasts()).toContainEqual(['success', 'Clip Medal ajouté']);
    await waitFor(() => expect((screen.getByTestId('composer-publish') as HTMLButtonElement).disabled).toBe(false));
  });

  it('without a linked account the back end\'s sentence is shown and nothing is added', async () => {
    bridge.fail('medal_clips_list', 'Aucun compte Medal lié. Connecte-le dans Réglages > Jeux.');
    render(<PostComposer />);
    fireEvent.click(screen.getByRole('button', { name: 'Mes clips Medal' }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.description)).toContain('Aucun compte Medal lié. Connecte-le dans Réglages > Jeux.'));
    expect(screen.queryByTestId('composer-clip-list')).toBeNull();
    expect(useComposerStore.getState().type).toBe('VIDEO');
  });
});

describe('composer source helpers', () => {
  it.each([
    ['empty text', '', 'https://m/c', 'https://m/c'],
    ['blank text', '  \n', 'https://m/c', 'https://m/c'],
    ['some text', 'GG', ' https://m/c ', '\nhttps://m/c'],
    ['a blank address', 'GG', '   ', ''],
  ])('clip line after %s', (_n, text, url, want) => {
    expect(clipLine(text, url)).toBe(want);
  });

  it.each([
    [0, '0:00'],
    [65000, '1:05'],
    [3_725_000, '1:02:05'],
    [-1, '0:00'],
    [Number.NaN, '0:00'],
  ])('%s ms read %s', (ms, want) => {
    expect(recordingLength(ms)).toBe(want);
  });
});
