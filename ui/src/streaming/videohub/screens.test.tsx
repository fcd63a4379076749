// The video hub against the bridge double and a media server answered by a
// stubbed fetch: what each action sends, in which order, and what a failing
// part of the load shows.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { setKitConfig } from '../../shell/kit/config';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { VideoHubShell } from './VideoHubShell';
import { highlightRecord, publishedVideoRecord, videoChannelRecord } from '../testing';

const MEDIA = 'http://media.test:3000';
let b: BridgeDouble;
let calls: { method: string; url: string; body: unknown }[];
let recordings: Record<string, unknown>[];
let failing: Record<string, number>;
const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);

function mediaServer() {
  return vi.fn(async (url: string, init?: RequestInit) => {
    const method = init?.method ?? 'GET';
    calls.push({ method, url, body: init?.body ? JSON.parse(String(init.body)) : null });
    const path = new URL(url).pathname;
    const status = failing[`${method} ${path}`];
    if (status) return new Response('{}', { status });
    if (path === '/api/recordings/mine') return new Response(JSON.stringify({ recordings }), { status: 200 });
    if (path.endsWith('/renew')) return new Response(JSON.stringify({ expires_at_ms: 2e12 }), { status: 200 });
    return new Response('', { status: 200 });
  });
}

const recording = (over: Record<string, unknown> = {}) => ({ id: 'r1', title: 'Ranked du soir', game: 'CS2', size_bytes: 5_000_000, duration_ms: 754_400, visibility: 'private', expires_at_ms: Date.now() + 30 * 3600 * 1000, description: null, ...over });

beforeEach(() => {
  localStorage.clear();
  initI18n();
  setKitConfig({ mediaServerUrl: MEDIA });
  calls = [];
  failing = {};
  recordings = [recording()];
  vi.stubGlobal('fetch', mediaServer());
  b = installBridgeDouble();
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé D.', nickname: 'zoe' } });
  useToastStore.setState({ toasts: [] } as never);
  b.handle('highlights_list_by_player', () => [highlightRecord({ id: 41, kind: 'ace', game: 'CS2', duration_sec: 15, video_url: 'https://m/h1.webm', approval_status: 'approved', created_at: '2026-12-19T10:00:00Z' })]);
  b.handle('video_channels_list', () => [videoChannelRecord({ id: 5, owner_id: 9, name: 'Autre' }), videoChannelRecord({ id: 8, owner_id: 7, name: 'Ma chaîne' })]);
  b.handle('videos_list_published', () => [publishedVideoRecord({ id: 90, title: 'Finale', views: 1250, likes: 3, published_at: '2026-12-18T10:00:00Z', video_url: 'https://m/v.webm' })]);
  b.handle('video_publish_from_record', () => ({ channel_id: 8, video_id: 91 }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  setKitConfig(null);
});

async function openRecordings() {
  render(<VideoHubShell />);
  fireEvent.click(await screen.findByRole('tab', { name: 'Mes enregistrements' }));
  return screen.findByTestId('vh-recording');
}

describe('video hub', () => {
  it('builds the channel from the three sources, the user\'s own channel only', async () => {
    render(<VideoHubShell />);
    await waitFor(() => expect(screen.getByTestId('vh-counters').textContent).toBe('1 direct · 1 clip · 1 VOD · 1.2k vues'));
    expect(screen.getByTestId('vh-channel-name').textContent).toBe('zoe');
    expect(b.callsOf('videos_list_published').at(-1)).toEqual({ token: 't', channelId: 8, category: null });
    expect(b.callsOf('highlights_list_by_player').at(-1)).toEqual({ token: 't', playerId: 7 });
    expect(calls[0].url).toBe(`${MEDIA}/api/recordings/mine?userId=7`);
    expect(screen.getByTestId('vh-live').textContent).toContain('CS2 · 4.8 MB · 12:34');
  });

  it('keeps the titles users gave their recordings and videos in their own direction', async () => {
    render(<VideoHubShell />);
    await waitFor(() => expect(screen.getByTestId('vh-vod').textContent).toContain('Finale'));
    expect(['vh-live', 'vh-vod'].map((id) => screen.getByTestId(id).querySelector('strong')?.classList.contains('qzn-user-text'))).toEqual([true, true]);
    fireEvent.click(screen.getByRole('tab', { name: 'Mes enregistrements' }));
    const row = await screen.findByTestId('vh-recording');
    expect(within(row).getByText('Ranked du soir').classList.contains('qzn-user-text')).toBe(true);
  });

  it.each([
    ['the media server and the clips', ['highlights_list_by_player'], 502, 'Chargement incomplet : HTTP 502 · Erreur base de données : x', '0 directs · 0 clips · 1 VOD · 1.2k vues'],
    ['the clips and the channels, with one sentence said once', ['highlights_list_by_player', 'video_channels_list'], 0, 'Chargement incomplet : Erreur base de données : x', '1 direct · 0 clips · 0 VOD · 0 vues'],
  ])('shows what failed above the lists and keeps the parts that loaded: %s', async (_l, failed, status, error, counters) => {
    if (status) failing['GET /api/recordings/mine'] = status;
    for (const cmd of failed) b.fail(cmd, 'Erreur base de données : x');
    render(<VideoHubShell />);
    expect((await screen.findByTestId('vh-load-error')).textContent).toBe(error);
    expect(screen.getByTestId('vh-counters').textContent).toBe(counters);
  });

  it('shows the expiry of a recording with 30 hours left as two days, urgent', async () => {
    const row = await openRecordings();
    const badge = within(row).getByTestId('vh-expiry');
    expect([badge.textContent, badge.dataset.urgent]).toEqual(['expire dans 2 j', 'true']);
  });

  it.each([
    ['a private recording is made public first', 'private', [['PATCH', { userId: '7', visibility: 'public' }]]],
    ['an already public one makes no visibility call', 'public', []],
  ])('publishing: %s', async (_l, visibility, patches) => {
    recordings = [recording({ visibility, description: 'Avec les potes' })];
    const row = await openRecordings();
    fireEvent.click(within(row).getByTestId('vh-publish'));
    await waitFor(() => expect(toasts()).toContainEqual(['Publié en VOD', 'Ranked du soir']));
    expect(calls.filter((c) => c.method === 'PATCH').map((c) => [c.method, c.body])).toEqual(patches);
    expect(b.callsOf('video_publish_from_record')).toEqual([
      { token: 't', input: { title: 'Ranked du soir', video_url: `${MEDIA}/api/recordings/r1/file?userId=7`, description: 'Avec les potes', duration_sec: 754, thumbnail_url: null, category: 'CS2' } },
    ]);
  });

  it('reads "Publié" for a recording whose address is already a VOD of the channel', async () => {
    b.handle('videos_list_published', () => [publishedVideoRecord({ id: 91, title: 'Ranked du soir', video_url: `${MEDIA}/api/recordings/r1/file?userId=7` })]);
    const row = await openRecordings();
    await waitFor(() => expect((within(row).getByTestId('vh-publish') as HTMLButtonElement).disabled).toBe(true));
    expect(within(row).getByTestId('vh-publish').textContent).toBe('Publié');
  });

  it.each([
    ['renewal', 'Renouveler', 'POST /api/recordings/r1/renew', ['Rétention renouvelée', 'Ranked du soir — conservée un mois de plus.'], 'Renouvellement échoué'],
    ['visibility', 'Privé', 'PATCH /api/recordings/r1', ['Passé en public', null], 'Changement de visibilité échoué'],
  ])('%s: success toast, then "HTTP {status}" on failure', async (_l, button, route, ok, failTitle) => {
    const row = await openRecordings();
    fireEvent.click(within(row).getByRole('button', { name: button }));
    await waitFor(() => expect(toasts()).toContainEqual(ok));
    failing[route] = 500;
    fireEvent.click(within(await screen.findByTestId('vh-recording')).getByRole('button', { name: button }));
    await waitFor(() => expect(toasts()).toContainEqual([failTitle, 'HTTP 500']));
  });

  it('deletes only once confirmed, with the user id in the query', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const row = await openRecordings();
    fireEvent.click(within(row).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
    expect(calls.some((c) => c.method === 'DELETE')).toBe(false);
    fireEvent.click(within(row).getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(toasts()).toContainEqual(['Enregistrement supprimé', 'Ranked du soir']));
    expect(calls.filter((c) => c.method === 'DELETE').map((c) => c.url)).toEqual([`${MEDIA}/api/recordings/r1?userId=7`]);
  });

  it('plays the recordings, then the clips, then the VOD, the first selected', async () => {
    render(<VideoHubShell />);
    await screen.findByTestId('vh-live');
    fireEvent.click(screen.getByRole('tab', { name: 'Lecteur' }));
    const items = await screen.findAllByTestId('vh-player-item');
    expect(items.map((i) => i.dataset.key)).toEqual(['live:r1', 'clip:41', 'vod:90']);
    expect((screen.getByTestId('vh-video') as HTMLVideoElement).src).toBe(`${MEDIA}/api/recordings/r1/file?userId=7`);
    fireEvent.click(within(items[2]).getByRole('button'));
    expect((screen.getByTestId('vh-video') as HTMLVideoElement).src).toBe('https://m/v.webm');
    // A refresh keeps the chosen item.
    fireEvent.click(screen.getByTestId('vh-refresh'));
    await waitFor(() => expect(calls.filter((c) => c.url.includes('/mine'))).toHaveLength(2));
    expect((screen.getByTestId('vh-video') as HTMLVideoElement).src).toBe('https://m/v.webm');
  });

  it('shows the empty channel when nothing loads', async () => {
    recordings = [];
    b.handle('highlights_list_by_player', () => []);
    b.handle('video_channels_list', () => []);
    render(<VideoHubShell />);
    expect(await screen.findByText('Ta chaîne est vide')).toBeTruthy();
    expect(b.callsOf('videos_list_published')).toEqual([]);
  });

  it('reads in English when English is chosen', async () => {
    localStorage.setItem('quenzo-lang', 'en');
    initI18n();
    try {
      render(<VideoHubShell />);
      await waitFor(() => expect(screen.getByTestId('vh-counters').textContent).toBe('1 live · 1 clip · 1 VOD · 1.2k views'));
      expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['My channel', 'Player', 'My recordings', 'Upload', 'Queues']);
      fireEvent.click(screen.getByRole('tab', { name: 'My recordings' }));
      expect(within(await screen.findByTestId('vh-recording')).getByTestId('vh-expiry').textContent).toBe('expires in 2 d');
    } finally {
      localStorage.setItem('quenzo-lang', 'fr');
      initI18n();
    }
  });

  it('queues an upload from the wizard and opens the queue', async () => {
    render(<VideoHubShell />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Upload' }));
    fireEvent.click(screen.getByTestId('vh-pick'));
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    const title = screen.getByLabelText(/^Titre · 5-120c/);
    fireEvent.change(title, { target: { value: 'abcd' } });
    expect(screen.getByLabelText('Titre · 5-120c · 4')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Suivant' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(title, { target: { value: 'Mon clutch' } });
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    fireEvent.click(screen.getByTestId('vh-confirm'));
    expect(toasts()).toContainEqual(['Upload lancé', 'Mon clutch']);
    expect(screen.getByTestId('video-hub').dataset.tab).toBe('queue');
    expect(screen.getByTestId('vh-job').dataset.status).toBe('queued');
    expect(screen.getByTestId('vh-queue-summary').textContent).toBe('1 en file');
  });
});
