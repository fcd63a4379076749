// The TV channel manager against the bridge double: the tier's programme
// limit blocks adding and auto-filling; a free contributor may add an
// approved clip but not a pending one.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { usePermissionsStore } from '../../accounts';
import { highlightRecord, tvChannelRecord, tvItemRecord } from '../testing';
import { TvChannels } from './TvChannels';

let b: BridgeDouble;
const programme = (n: number) => Array.from({ length: n }, (_v, i) => tvItemRecord({ id: 100 + i, title: `Vidéo ${i}`, duration_sec: 60, source_kind: 'video', source_id: 200 + i }));

function setUp(items: number) {
  b = installBridgeDouble();
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé', nickname: 'zoe' } });
  usePermissionsStore.setState({ tier: 'contributor' } as never);
  b.handle('tv_channels_list', () => [tvChannelRecord({ id: 31, title: 'Ma chaîne', owner_id: 7, owner_username: 'zoe', item_count: items, clip_count: 0, total_duration_sec: items * 60 })]);
  b.handle('tv_channel_items_list', () => programme(items));
  b.handle('video_channels_list', () => []);
  b.handle('highlights_list_by_player', () => [
    highlightRecord({ id: 41, kind: 'ace', game: 'CS2', duration_sec: 15, video_url: '/h1.mp4', approval_status: 'approved' }),
    highlightRecord({ id: 42, kind: 'clutch', game: 'CS2', duration_sec: 12, video_url: '/h2.mp4', approval_status: 'pending' }),
  ]);
  b.handle('tv_channel_add_item', () => 300);
  b.handle('tv_channel_fill_top_clips', () => 0);
}

async function openProgramme() {
  render(<TvChannels />);
  fireEvent.click(await screen.findByTestId('tv-manage'));
  fireEvent.click(await screen.findByText('Ma chaîne'));
  await screen.findByText(/Programme ·/);
}

beforeEach(() => {
  localStorage.clear();
  initI18n();
});
afterEach(cleanup);

describe('TV channels list', () => {
  it('says why channels never read could not be, never that there are none, and lists them once calls answer again', async () => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    setUp(1);
    b.fail('tv_channels_list', lost).handle('friends_list', () => []);
    render(<TvChannels />);
    expect((await screen.findByTestId('tv-channels-failure', {}, { timeout: 20000 })).textContent).toBe(`Lecture impossible${lost}`);
    expect(screen.queryByText('Aucune chaîne TV')).toBeNull();
    b.handle('tv_channels_list', () => [tvChannelRecord({ id: 31, title: 'Ma chaîne', owner_id: 7, owner_username: 'zoe', item_count: 1, total_duration_sec: 60 })]);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await screen.findByText('Ma chaîne', {}, { timeout: 20000 });
    expect(screen.queryByTestId('tv-channels-failure')).toBeNull();
  });
});

describe('TV channel manager', () => {
  it.each([
    { list: 'programme', failing: 'tv_channel_items_list', answer: () => programme(1), said: 'tv-programme-failure', empty: 'Programme vide : ajoute des VOD ou des clips.', shown: 'Vidéo 0' },
    { list: 'VOD', failing: 'video_channels_list', answer: () => [], said: 'tv-sources-failure', empty: 'Rien à proposer ici.', shown: 'En attente' },
    { list: 'clips', failing: 'highlights_list_by_player', answer: () => [highlightRecord({ id: 42, kind: 'clutch', game: 'CS2', duration_sec: 12, video_url: '/h2.mp4', approval_status: 'pending' })], said: 'tv-sources-failure', empty: 'Rien à proposer ici.', shown: 'En attente' },
  ])('says why the $list could not be read, never that there is none, and lists it once calls answer again', async ({ failing, answer, said, empty, shown }) => {
    const lost = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
    setUp(1);
    b.fail(failing, lost);
    b.handle('friends_list', () => []);
    await openProgramme();
    expect((await screen.findByTestId(said, {}, { timeout: 20000 })).textContent).toBe(`Lecture impossible · ${lost}`);
    expect(screen.queryByText(empty)).toBeNull();
    b.handle(failing, answer);
    // Any call of the session answering again.
    const { invoke } = await import('../../shell/bridge');
    await act(() => invoke('friends_list', { token: 't' }).then(() => undefined));
    await screen.findAllByText(shown, { exact: false }, { timeout: 20000 });
    expect(screen.queryByTestId(said)).toBeNull();
  });

  it('keeps a channel\'s title in its own direction, on its card and over its programme', async () => {
    setUp(3);
    render(<TvChannels />);
    const card = await screen.findByText('Ma chaîne');
    expect(card.classList.contains('qzn-user-text')).toBe(true);
    fireEvent.click(await screen.findByTestId('tv-manage'));
    fireEvent.click(await screen.findByText('Ma chaîne'));
    await screen.findByText(/Programme ·/);
    expect(screen.getAllByText('Ma chaîne').every((el) => el.classList.contains('qzn-user-text'))).toBe(true);
  });

  it('a contributor at 25 items can neither add nor auto-fill', async () => {
    setUp(25);
    await openProgramme();
    expect(await screen.findByText('Programme · 25/25')).toBeTruthy();
    expect(screen.getByText(/^Limite atteinte/).textContent).toBe('Limite atteinte : ton rang autorise 25 vidéos par chaîne.');
    expect((screen.getByRole('button', { name: 'Studio : auto-remplir avec mes top clips' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getAllByTestId('tv-source')).toHaveLength(2));
    for (const row of screen.getAllByTestId('tv-source')) expect((within(row).getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('below the limit an approved clip can be added, a pending one cannot', async () => {
    setUp(3);
    await openProgramme();
    await waitFor(() => expect(screen.getAllByTestId('tv-source')).toHaveLength(2));
    const [approved, pending] = screen.getAllByTestId('tv-source');
    expect(within(pending).getByText('En attente')).toBeTruthy();
    expect((within(pending).getByRole('button', { name: 'Ajouter' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(approved).getByRole('button', { name: 'Ajouter' }));
    await waitFor(() => expect(b.callsOf('tv_channel_add_item').at(-1)).toEqual({ token: 't', channelId: 31, sourceKind: 'clip', sourceId: 41 }));
  });

  it('a created channel (its id answered as a bare number) is selected at once', async () => {
    setUp(0);
    let made = false;
    b.handle('tv_channels_list', () => [
      tvChannelRecord({ id: 31, title: 'Ma chaîne', owner_id: 7, owner_username: 'zoe', item_count: 0, clip_count: 0, total_duration_sec: 0 }),
      ...(made ? [tvChannelRecord({ id: 32, title: 'Nuit CS2', owner_id: 7, owner_username: 'zoe', item_count: 0, clip_count: 0, total_duration_sec: 0 })] : []),
    ]);
    b.handle('tv_channel_items_list', () => []);
    b.handle('tv_channel_create', () => {
      made = true;
      return 32;
    });
    render(<TvChannels />);
    fireEvent.click(await screen.findByTestId('tv-manage'));
    fireEvent.change(screen.getByLabelText('Titre de la chaîne'), { target: { value: '  Nuit CS2 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Créer la chaîne' }));
    await waitFor(() => expect(b.callsOf('tv_channel_create')).toEqual([{ token: 't', title: 'Nuit CS2', description: null }]));
    await screen.findByText('Programme · 0/25');
    await waitFor(() => expect(b.callsOf('tv_channel_items_list').at(-1)).toEqual({ token: 't', channelId: 32 }));
    expect(screen.getByText('Nuit CS2').closest('li')?.className).toBe('active');
  });

  it('without channels the list shows its empty state', async () => {
    setUp(0);
    b.fail('tv_channels_list', "La commande tv_channels_list n'est pas encore disponible dans ce client.");
    render(<TvChannels />);
    expect(await screen.findByText('Aucune chaîne TV')).toBeTruthy();
    expect(screen.getByText('0 chaîne en boucle 24/7')).toBeTruthy();
  });
});

describe('TV channel player', () => {
  const item = (id: number, title: string, kind: string) => ({ id, tv_channel_id: 31, position: id, source_kind: kind, source_id: id, title, video_url: `http://127.0.0.1:3000/${id}.webm`, thumbnail_url: null, duration_sec: 600, created_at: '' });
  let times: number[] = [];
  beforeEach(() => {
    times = [];
    Object.defineProperty(HTMLMediaElement.prototype, 'duration', { configurable: true, get: () => 600 });
    Object.defineProperty(HTMLMediaElement.prototype, 'currentTime', { configurable: true, get: () => times.at(-1) ?? 0, set: (v: number) => times.push(v) });
  });
  afterEach(() => {
    delete (HTMLMediaElement.prototype as unknown as Record<string, unknown>).duration;
    delete (HTMLMediaElement.prototype as unknown as Record<string, unknown>).currentTime;
  });

  it.each([
    ['a clip next', 'clip', 'Bientôt un temps fort : ace'],
    ['a video next', 'video', 'Ensuite : ace'],
  ])('starts the item at its offset, once, and names %s', async (_n, nextKind, line) => {
    setUp(2);
    b.handle('tv_channel_now_playing', () => ({ channel_id: 31, server_now: 800, total_duration_sec: 1200, item_index: 1, offset_sec: 125, current: item(101, 'Finale', 'video'), next: item(100, 'ace', nextKind) }));
    render(<TvChannels />);
    fireEvent.click(await screen.findByText('Ma chaîne'));
    const player = await screen.findByTestId('tv-player');
    const video = (await screen.findByTestId('tv-video')) as HTMLVideoElement;
    expect(b.callsOf('tv_channel_now_playing')).toEqual([{ token: 't', channelId: 31 }]);
    expect(video.getAttribute('src')).toBe('http://127.0.0.1:3000/101.webm');
    expect(player.dataset.itemId).toBe('101');
    fireEvent.loadedMetadata(video);
    fireEvent.loadedMetadata(video);
    expect(times).toHaveLength(1);
    expect(times[0]).toBeGreaterThanOrEqual(125);
    expect(times[0]).toBeLessThan(126);
    expect(screen.getByText('En cours : Finale', { exact: false }).textContent).toContain(line);
    // A file that ends before its slot holds until the slot ends.
    fireEvent.ended(video);
    expect(b.callsOf('tv_channel_now_playing')).toHaveLength(1);
  });

  it.each([
    // The answer's offsets are whole seconds: the slot ends one second on.
    ['at the end of its slot', 600, 599, false],
    ['at the end of the file when its length is unknown', 0, 10, true],
  ])('asks the clock again %s', async (_n, duration, offset, byEnd) => {
    setUp(2);
    b.handle('tv_channel_now_playing', () => ({ channel_id: 31, server_now: 800, total_duration_sec: 1200, item_index: 0, offset_sec: offset, current: { ...item(100, 'ace', 'clip'), duration_sec: duration }, next: item(101, 'Finale', 'video') }));
    render(<TvChannels />);
    fireEvent.click(await screen.findByText('Ma chaîne'));
    const video = (await screen.findByTestId('tv-video')) as HTMLVideoElement;
    if (byEnd) fireEvent.ended(video);
    await waitFor(() => expect(b.callsOf('tv_channel_now_playing').length).toBeGreaterThanOrEqual(2), { timeout: 3000 });
  });

  it('an empty channel shows why it cannot play; Escape goes back to the list', async () => {
    setUp(0);
    b.fail('tv_channel_now_playing', 'Cette chaîne est vide.');
    render(<TvChannels />);
    fireEvent.click(await screen.findByText('Ma chaîne'));
    expect(await screen.findByText('Lecture impossible')).toBeTruthy();
    expect(screen.getByText('Cette chaîne est vide.')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(await screen.findByTestId('tv-channels')).toBeTruthy();
  });

  it('Escape in the creation form keeps the manager and what was typed', async () => {
    setUp(0);
    render(<TvChannels />);
    fireEvent.click(await screen.findByTestId('tv-manage'));
    const field = screen.getByLabelText('Titre de la chaîne') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'Nuit' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.getByTestId('tv-manager')).toBeTruthy();
    expect(field.value).toBe('Nuit');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(await screen.findByTestId('tv-channels')).toBeTruthy();
  });
});
