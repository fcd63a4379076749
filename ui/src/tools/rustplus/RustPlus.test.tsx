// The Rust+ view's camera viewer: it subscribes when it opens, counts only
// its own camera's frames, unsubscribes when its window closes or the view
// unmounts, and shows a failed subscription; removing a server forgets its
// token even when the keyring refuses.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { setTransport } from '../../shell/bridge';
import { initI18n } from '../../shell/i18n';
import { RustPlus } from './RustPlus';
import { useRustPlusStore } from './store';

let b: BridgeDouble;
let serverId = '';
const frame = (identifier: string, server = serverId) => ({ server_id: server, identifier, width: 2, height: 1, sample_offset: 0, vertical_fov: 60, ray_data: [1, 2, 3] });

beforeEach(() => {
  localStorage.clear();
  initI18n();
  b = installBridgeDouble();
  b.handle('rust_plus_camera_subscribe', () => ({ width: 2, height: 1 })).handle('rust_plus_camera_unsubscribe', () => null);
  useRustPlusStore.setState({ servers: [], camerasByServer: {} });
  serverId = useRustPlusStore.getState().addServer({ name: 'Main', host: '127.0.0.1', port: 28082, steamId: '7656' }).id;
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

async function openCamera(id: string) {
  render(<RustPlus />);
  fireEvent.click(screen.getByTestId('rustplus-cameras-toggle'));
  fireEvent.click(screen.getAllByTestId('rustplus-camera').find((el) => el.getAttribute('data-camera') === id)!);
  await waitFor(() => expect(b.callsOf('rust_plus_camera_subscribe')).toHaveLength(1));
}

describe('camera viewer', () => {
  it('counts its own frames only and unsubscribes when closed', async () => {
    await openCamera('DOME1');
    expect(b.callsOf('rust_plus_camera_subscribe')[0]).toEqual({ serverId, host: '127.0.0.1', port: 28082, steamId: '7656', identifier: 'DOME1' });
    act(() => {
      b.emit('rustplus-camera-frame', frame('DOME1'));
      b.emit('rustplus-camera-frame', frame('DOME2'));
      b.emit('rustplus-camera-frame', frame('DOME1', 'another-server'));
      b.emit('rustplus-camera-frame', { garbage: true });
      b.emit('rustplus-camera-frame', frame('DOME1'));
    });
    await waitFor(() => expect(screen.getByTestId('rustplus-frames').textContent).toBe('Live · 2 frames'));
    fireEvent.click(screen.getByRole('button', { name: 'Fermer la fenêtre' }));
    await waitFor(() => expect(b.callsOf('rust_plus_camera_unsubscribe')).toEqual([{ serverId, identifier: 'DOME1' }]));
    act(() => b.emit('rustplus-camera-frame', frame('DOME1')));
    expect(screen.queryByTestId('rustplus-viewer')).toBeNull();
  });

  it('unsubscribes when the view unmounts with the camera open', async () => {
    await openCamera('GAS1');
    cleanup();
    await waitFor(() => expect(b.callsOf('rust_plus_camera_unsubscribe')).toEqual([{ serverId, identifier: 'GAS1' }]));
  });

  it('shows a failed subscription with its text', async () => {
    b.fail('rust_plus_camera_subscribe', 'Aucun Player Token pour ce serveur.');
    await openCamera('DOME1');
    const error = await screen.findByTestId('rustplus-viewer-error');
    expect(error.textContent).toContain('Connexion échouée');
    expect(error.textContent).toContain('Aucun Player Token pour ce serveur.');
  });
});

describe('servers', () => {
  it('removing a server drops it even when deleting its token fails', async () => {
    b.fail('rust_plus_delete_token', 'Trousseau du système indisponible : trousseau verrouillé');
    useRustPlusStore.getState().setCameras(serverId, ['CAM']);
    render(<RustPlus />);
    fireEvent.click(screen.getByTestId('rustplus-remove'));
    await waitFor(() => expect(useRustPlusStore.getState().servers).toEqual([]));
    expect(b.callsOf('rust_plus_delete_token')).toEqual([{ serverId }]);
    expect(useRustPlusStore.getState().camerasByServer).toEqual({});
  });

  it('adds a server and hands its token to the back end, not to the store', async () => {
    useRustPlusStore.setState({ servers: [], camerasByServer: {} });
    b.handle('rust_plus_save_token', () => null);
    render(<RustPlus />);
    fireEvent.click(screen.getByTestId('rustplus-add'));
    fireEvent.change(screen.getByTestId('rustplus-name'), { target: { value: 'Clan' } });
    fireEvent.change(screen.getByTestId('rustplus-host'), { target: { value: '10.0.0.5' } });
    fireEvent.change(screen.getByTestId('rustplus-steam'), { target: { value: '7656' } });
    fireEvent.change(screen.getByTestId('rustplus-token'), { target: { value: '-987654' } });
    fireEvent.click(screen.getByTestId('rustplus-submit'));
    await waitFor(() => expect(useRustPlusStore.getState().servers).toHaveLength(1));
    const added = useRustPlusStore.getState().servers[0];
    expect(added).toMatchObject({ name: 'Clan', host: '10.0.0.5', port: 28082, steamId: '7656' });
    await waitFor(() => expect(b.callsOf('rust_plus_save_token')).toEqual([{ serverId: added.id, playerToken: '-987654' }]));
    expect(localStorage.getItem('quenzo-rustplus-servers')).not.toContain('987654');
  });
});
