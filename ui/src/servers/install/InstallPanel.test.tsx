import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { rconConfigRecord } from '../testing';
import type { ServerCtx } from '../tools/types';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const BASE = '/home/me/.local/share/Qu3nzo/server/9';

/** A host of a local Minecraft party whose shell answers the probes, and
 *  every install or lifecycle script as `onScript` says. */
async function setUp(onScript: (command: string) => { stdout?: string; stderr?: string; exit_code?: number }) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  b.handle('plugin:dialog|confirm', () => true)
    .handle('plugin:dialog|message', () => true)
    .handle('party_rcon_config_get', () => null)
    .handle('party_rcon_config_set', (a) => rconConfigRecord({ party_id: Number(a?.partyId), game: String(a?.game), host: String(a?.host), port: Number(a?.port), has_password: true }))
    .handle('local_server_exec', (a) => {
      const command = String(a?.command);
      const r = command.includes('DOCKER=yes') ? { stdout: 'UNAME=Linux 6.1 x86_64\nARCH=x86_64\nDISTRO=Debian 12\nDOCKER=yes\n' } : command.includes('HOST_MEM_TOTAL_KB') && !command.includes('SCOPE') ? { stdout: 'NCPU=8\nHOST_MEM_TOTAL_KB=16777216\nHOST_MEM_AVAIL_KB=8000000\nDISK_FREE_KB=104857600\n' } : onScript(command);
      return { stdout: r.stdout ?? '', stderr: r.stderr ?? '', exit_code: r.exit_code ?? 0, truncated: false };
    });
  const { partyFromRow } = await import('../../parties');
  const { localAccess } = await import('../files/access');
  const { InstallPanel } = await import('./InstallPanel');
  const party = partyFromRow(groupParty({ id: 9, title: 'Serveur', party_type: 'dedicated_local', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5, game_slug: 'minecraft' }));
  const ctx = { party, channel: { id: 1, name: 'serveur' }, mask: 255, token: 'tok', isAdmin: true, isHost: true, rconConfig: null, setRconConfig: () => {}, sftpConfig: null, setSftpConfig: () => {}, access: localAccess(9, BASE) } as unknown as ServerCtx;
  render(<InstallPanel ctx={ctx} />);
  return b;
}

const scripts = (b: BridgeDouble) => b.callsOf('local_server_exec').map((a) => String(a?.command));

describe('the Install section', () => {
  it('shows the system, refuses a server name with a semicolon and runs nothing', async () => {
    const b = await setUp(() => ({ stdout: '' }));
    expect(await screen.findByText('Présent')).toBeTruthy();
    fireEvent.click(await screen.findByText('Minecraft · Docker (itzg/minecraft-server:latest)'));
    const name = await screen.findByLabelText('Nom du serveur');
    fireEvent.change(name, { target: { value: 'Chez; reboot' } });
    expect((await screen.findByTestId('install-render-error')).textContent).toContain('« Nom du serveur » contient un caractère interdit');
    expect((screen.getByTestId('install-launch') as HTMLButtonElement).disabled).toBe(true);
    expect(scripts(b).some((c) => c.includes('run -d --name'))).toBe(false);
    // The data folder starts under the app's server folder.
    expect((screen.getByLabelText('Dossier de données') as HTMLInputElement).value).toBe('/home/me/.local/share/Qu3nzo/server/qu3nzo/mc');
  });

  it('installs a container, keeps the state and shows the server running', async () => {
    const b = await setUp((c) => {
      if (c.includes('run -d --name')) return { stdout: '[+] a\n[+] b\n' };
      if (c.includes('--format') && c.includes('SCOPE=container')) return { stdout: 'SCOPE=container\nNCPU=8\nCPU=8\nMEM_USED=1GiB\nMEM_LIMIT=4GiB\n' };
      if (c.includes('.State.Running') && c.includes('echo installing')) return { stdout: 'running\n' };
      return { stdout: '' };
    });
    fireEvent.click(await screen.findByText('Minecraft · Docker (itzg/minecraft-server:latest)'));
    fireEvent.change(await screen.findByLabelText(/Mot de passe RCON/), { target: { value: 'sekret' } });
    await waitFor(() => expect((screen.getByTestId('install-launch') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('install-launch'));
    await waitFor(() => expect(localStorage.getItem('qu3nzo:installState:9')).toContain('"presetId":"mc-docker"'));
    expect(scripts(b)).toContain('docker version');
    await waitFor(() => expect(screen.getByTestId('install-run-state').textContent).toBe('en marche'));
    const saved = JSON.parse(localStorage.getItem('qu3nzo:installState:9')!);
    expect(saved.vars).toMatchObject({ skip_system_install: 'true', port: '25565' });
    // The console password goes to the console configuration, not to local storage.
    expect(saved.vars).not.toHaveProperty('rcon_password');
    expect(localStorage.getItem('qu3nzo:installState:9')).not.toContain('sekret');
    await waitFor(() => expect(b.callsOf('party_rcon_config_set')).toEqual([expect.objectContaining({ partyId: 9, game: 'minecraft', host: '127.0.0.1', port: 25575, password: 'sekret' })]));
  });

  it('shows the exit code and the output panel when the install fails', async () => {
    await setUp((c) => (c.includes('run -d --name') ? { stdout: '[+] a\n[!] Le conteneur ne tourne pas :\n', exit_code: 1 } : { stdout: '' }));
    fireEvent.click(await screen.findByText('Minecraft · Docker (itzg/minecraft-server:latest)'));
    fireEvent.change(await screen.findByLabelText(/Mot de passe RCON/), { target: { value: 'sekret' } });
    await waitFor(() => expect((screen.getByTestId('install-launch') as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId('install-launch'));
    expect((await screen.findByTestId('install-result')).textContent).toContain('Le conteneur ne tourne pas');
    expect(localStorage.getItem('qu3nzo:installState:9')).toBeNull();
  });
});
