import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const PATH = '/tmp/qu3nzo/quenzo_stream_1766140000.mp4';

/** A back end whose encoder is there (or not, until `install` answers), with one microphone and one camera. */
async function backend({ encoder = true, install = null as null | (() => unknown) } = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  let present = encoder;
  let running = false;
  b.handle('stream_check_ffmpeg', () => present)
    .handle('ffmpeg_install_auto', () => {
      const r = install?.();
      if ((r as { success?: boolean })?.success) present = true;
      return r;
    })
    .handle('stream_list_audio_devices', () => [{ name: 'Micro USB', id: 'alsa_input.usb' }])
    .handle('stream_list_video_devices', () => [{ name: 'Integrated Camera', id: '/dev/video0' }])
    .handle('stream_capture_status', () => running)
    .handle('stream_get_output_path', () => (running ? PATH : null))
    .handle('stream_capture_start', () => {
      running = true;
      return PATH;
    })
    .handle('stream_capture_stop', () => {
      running = false;
      return null;
    })
    .fail('stream_upload_clip', 'upload_unavailable: aucun serveur de clips configuré — le fichier est sauvegardé localement');
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}${t.description ? ` | ${t.description}` : ''}`);
  return { b, toasts, end: () => (running = false), setPresent: (v: boolean) => (present = v) };
}

describe('recorder screen', () => {
  it('records with the chosen devices, shows the clock, and ends when the encoder is gone', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const env = await backend();
    const { default: RecorderScreen } = await import('./RecorderScreen');
    render(<RecorderScreen />);
    const start = await screen.findByTestId('recorder-start');
    await waitFor(() => expect((start as HTMLButtonElement).disabled).toBe(false));
    fireEvent.change(screen.getByTestId('recorder-fps'), { target: { value: '60' } });
    fireEvent.click(screen.getByTestId('recorder-audio'));
    await waitFor(() => expect((screen.getByTestId('recorder-audio-device') as HTMLSelectElement).value).toBe('alsa_input.usb'));
    fireEvent.click(screen.getByTestId('recorder-webcam'));
    await waitFor(() => expect((screen.getByTestId('recorder-webcam-device') as HTMLSelectElement).value).toBe('/dev/video0'));
    fireEvent.click(screen.getByRole('button', { name: 'Haut gauche' }));
    expect(screen.getByTestId('recorder-diagram-cam').getAttribute('data-x')).toBe('4');
    fireEvent.click(screen.getByTestId('recorder-start'));
    await screen.findByTestId('recorder-elapsed');
    expect(env.b.callsOf('stream_capture_start')).toEqual([{ fps: 60, audioDeviceId: 'alsa_input.usb', webcamDeviceId: '/dev/video0', webcamPosition: 'tl' }]);
    expect(env.toasts()).toContain('Capture démarrée | 60 fps · audio (Micro USB) · webcam (Integrated Camera, tl)');
    expect(screen.getByTestId('recorder-elapsed').textContent).toMatch(/ENREGISTREMENT \d\d:\d\d/);
    // The encoder ended by itself: the next status poll ends the capture.
    env.end();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3100);
    });
    await waitFor(() => expect(screen.queryByTestId('recorder-elapsed')).toBeNull());
    expect(screen.getByTestId('recorder-path').textContent).toBe(PATH);
  });

  it('stops, offers the folder and reports that no clip server takes the upload', async () => {
    const env = await backend();
    const { useAuthStore } = await import('../../shell/stores/auth');
    const { default: RecorderScreen } = await import('./RecorderScreen');
    render(<RecorderScreen />);
    await waitFor(() => expect((screen.getByTestId('recorder-start') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('recorder-start'));
    fireEvent.click(await screen.findByTestId('recorder-stop'));
    await screen.findByTestId('recorder-after');
    expect(env.b.callsOf('stream_capture_start')).toEqual([{ fps: 30, audioDeviceId: null, webcamDeviceId: null, webcamPosition: null }]);
    expect(env.toasts()).toContain(`Capture arrêtée | Fichier : ${PATH}`);
    fireEvent.click(screen.getByTestId('recorder-upload'));
    await waitFor(() => expect(env.toasts()).toContain('Connexion requise pour uploader.'));
    expect(env.b.callsOf('stream_upload_clip')).toEqual([]);
    useAuthStore.setState({ token: 'tok' });
    fireEvent.click(screen.getByTestId('recorder-upload'));
    await screen.findByTestId('recorder-upload-error');
    expect(env.b.callsOf('stream_upload_clip')).toEqual([{ token: 'tok', filePath: PATH }]);
    expect(env.toasts().at(-1)).toMatch(/^Upload échoué — vérifie ta connexion\. \| upload_unavailable/);
  });

  it('picks up a recording started before the screen opened', async () => {
    const env = await backend();
    await (await import('../api')).recorder.start({ fps: 30, audioDeviceId: null, webcamDeviceId: null, webcamPosition: null });
    const { default: RecorderScreen } = await import('./RecorderScreen');
    render(<RecorderScreen />);
    await screen.findByTestId('recorder-stop');
    expect(env.b.callsOf('stream_capture_start')).toHaveLength(1);
  });

  it.each([
    ['installs once, then finds it', { success: true, method: 'already-installed', message: 'FFmpeg est déjà installé sur ce système.', log: '', manual_download_url: null }, null],
    [
      'shows the installer’s answer with the manual download',
      { success: false, method: 'manual', message: 'FFmpeg est introuvable : installe le paquet ffmpeg (apt install ffmpeg), puis relance Qu3nzo.', log: '', manual_download_url: 'https://example.org/ffmpeg' },
      'FFmpeg est introuvable : installe le paquet ffmpeg (apt install ffmpeg), puis relance Qu3nzo.',
    ],
  ])('a missing encoder %s', async (_name, answer, failure) => {
    const env = await backend({ encoder: false, install: () => answer });
    const { default: RecorderScreen } = await import('./RecorderScreen');
    render(<RecorderScreen />);
    if (failure === null) {
      await waitFor(() => expect((screen.getByTestId('recorder-start') as HTMLButtonElement).disabled).toBe(false));
    } else {
      const notice = await screen.findByTestId('encoder-failed');
      expect(notice.textContent).toContain(failure);
      expect((screen.getByTestId('recorder-start') as HTMLButtonElement).disabled).toBe(true);
      screen.getByTestId('encoder-manual');
      // "Re-vérifier" checks again and may install again.
      fireEvent.click(screen.getByTestId('encoder-recheck'));
      await waitFor(() => expect(env.b.callsOf('ffmpeg_install_auto')).toHaveLength(2));
    }
    expect(env.b.callsOf('ffmpeg_install_auto').length).toBeGreaterThan(0);
  });

  it('hides the webcam while the avatar replaces it', async () => {
    await backend();
    const { default: RecorderScreen } = await import('./RecorderScreen');
    render(<RecorderScreen />);
    await screen.findByTestId('recorder-webcam');
    fireEvent.click(screen.getByTestId('recorder-avatar'));
    expect(screen.queryByTestId('recorder-webcam')).toBeNull();
    screen.getByTestId('puppet-avatar');
    screen.getByText('Sensibilité lip-sync (1.0)');
  });
});

describe('party stream tab recording', () => {
  it('records at 30 fps with no device and shows the last file', async () => {
    const env = await backend();
    const { PartyRecording } = await import('./PartyRecording');
    render(<PartyRecording />);
    fireEvent.click(await screen.findByTestId('party-recording-start'));
    fireEvent.click(await screen.findByTestId('party-recording-stop'));
    expect((await screen.findByTestId('party-recording-last')).textContent).toBe(`Dernier fichier : ${PATH}`);
    expect(env.b.callsOf('stream_capture_start')).toEqual([{ fps: 30, audioDeviceId: null, webcamDeviceId: null, webcamPosition: null }]);
    env.b.fail('stream_capture_start', 'Capture d\'écran indisponible : aucun affichage X11.');
    fireEvent.click(screen.getByTestId('party-recording-start'));
    expect((await screen.findByTestId('party-recording-error')).textContent).toBe("Capture d'écran indisponible : aucun affichage X11.");
  });

  it('installs a missing encoder with its own wording', async () => {
    await backend({ encoder: false, install: () => new Promise(() => undefined) });
    const { PartyRecording } = await import('./PartyRecording');
    render(<PartyRecording />);
    expect((await screen.findByTestId('encoder-installing')).textContent).toContain('Installation automatique en cours…');
    expect(screen.queryByTestId('party-recording-start')).toBeNull();
  });
});

describe('highlights screen', () => {
  it('lists kept clips with their sizes read again, marks a lost one, deletes, and journals a test without recording', async () => {
    const env = await backend();
    const sizes: Record<string, number> = { '/tmp/qu3nzo/a.mp4': 5 * 1024 * 1024, '/tmp/qu3nzo/b.mp4': 0 };
    env.b.handle('highlights_file_size', (a) => sizes[String(a?.path)] ?? 0).fail('highlights_delete_file', 'Suppression highlight : refusée').handle('highlights_list_trending', () => []);
    const { useHighlightsStore } = await import('./stores');
    const now = Date.now();
    for (const [id, path] of [['hl-b', '/tmp/qu3nzo/b.mp4'], ['hl-a', '/tmp/qu3nzo/a.mp4']]) {
      useHighlightsStore.getState().actions.add({ id, label: id, path, durationSec: 75, sourcePath: PATH, sizeBytes: 1, createdAt: now - 5 * 60_000 });
    }
    const { default: HighlightsScreen } = await import('./HighlightsScreen');
    render(<HighlightsScreen />);
    await waitFor(() => expect(screen.getAllByTestId('highlight-row').map((r) => r.getAttribute('data-lost'))).toEqual(['false', 'true']));
    const [a, b] = screen.getAllByTestId('highlight-row');
    expect(a.textContent).toContain('il y a 5 min · 1 min 15s · 5.0 MB');
    expect(b.textContent).toContain('fichier absent');
    expect(b.textContent).toContain('Fichier perdu');
    expect((b.querySelector('button') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('highlights-clock').textContent).toContain('Aucune capture en cours');
    expect((screen.getByTestId('highlights-cut-15') as HTMLButtonElement).disabled).toBe(true);
    // A refused deletion still takes the clip off the list.
    fireEvent.click(b.querySelector('[data-testid="highlight-delete"]') as HTMLElement);
    await waitFor(() => expect(screen.getAllByTestId('highlight-row')).toHaveLength(1));
    expect(env.b.callsOf('highlights_delete_file')).toEqual([{ path: '/tmp/qu3nzo/b.mp4' }]);
    fireEvent.click(screen.getByTestId('highlights-test-r-cs2-ks'));
    await waitFor(() => expect(screen.getByTestId('highlights-journal').textContent).toContain('Sans capture'));
    expect(screen.getByTestId('highlights-journal').textContent).toContain('🤖 Killstreak 4 · CS2');
    fireEvent.click(screen.getByTestId('highlights-journal-clear'));
    expect(screen.queryByTestId('highlights-journal')).toBeNull();
  });
});
