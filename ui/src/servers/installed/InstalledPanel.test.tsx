import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { rconConfigRecord, rconOpened } from '../testing';
import type { ExecResult, FileAccess, ServerCtx } from '../tools/types';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

type Exec = (command: string) => ExecResult;

function fakeAccess(files: Record<string, string>, exec: Exec): FileAccess & { execs: string[] } {
  const execs: string[] = [];
  return {
    kind: 'local', basePath: '/data/server/42', execs,
    list: async () => [],
    read: async (path) => {
      if (!(path in files)) throw new Error(`introuvable : ${path}`);
      return { path, content: files[path], sizeBytes: files[path].length, isBinary: false, truncated: false };
    },
    write: async () => undefined,
    exec: async (command) => { execs.push(command); return exec(command); },
    tail: async () => ({ content: '', nextOffset: 0, reset: false }),
  };
}

const ok = (stdout = ''): ExecResult => ({ stdout, stderr: '', exitCode: 0, truncated: false });

async function setUp(access: FileAccess | null, partyType: 'dedicated' | 'dedicated_local' = 'dedicated_local') {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  b.handle('plugin:dialog|message', () => true)
    .handle('party_rcon_config_get', () => null)
    .handle('party_rcon_config_set', (a) => rconConfigRecord({ id: 1, party_id: 42, game: String(a?.game), host: String(a?.host), port: Number(a?.port), password_keychain_key: 'party-rcon-42', has_password: true }))
    .handle('rcon_connect', () => rconOpened(1))
    .handle('rcon_send', () => 'There are 0 of a max of 20 players online:')
    .handle('rcon_disconnect', () => null);
  const { partyFromRow } = await import('../../parties');
  const party = partyFromRow(groupParty({ id: 42, group_id: 'G1', party_type: partyType, host_user_id: 7, host_pseudo: 'me', title: 'Srv', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2345', game_slug: 'minecraft' }));
  const { useToastStore } = await import('../../shell/stores/toast');
  const ctx = (over: Partial<ServerCtx> = {}): ServerCtx => ({
    party, channel: { id: 3, name: 'serveur' } as ServerCtx['channel'], mask: 0, token: 'tok', isAdmin: true, isHost: true,
    rconConfig: null, setRconConfig: () => undefined, sftpConfig: null, setSftpConfig: () => undefined, access, ...over,
  });
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}|${t.description ?? ''}`);
  return { b, ctx, toasts };
}

const record = (vars: Record<string, string>, presetId = 'mc-docker') => localStorage.setItem('qu3nzo:installState:42', JSON.stringify({ presetId, vars, installedAt: 1 }));

describe('installed-server panel', () => {
  it('detects the recorded container, polls its state and configures the console from server.properties', async () => {
    record({ container_name: 'qzn-mc', data_dir: '/data/server/42/mc' });
    const access = fakeAccess({ '/data/server/42/mc/server.properties': 'server-port=25565\nrcon.port=25575\nrcon.password=pw1\n' }, (c) => ok(c.includes('.State.Running') ? 'running\n' : ''));
    const { b, ctx, toasts } = await setUp(access);
    const set = vi.fn();
    const { InstalledPanel } = await import('./InstalledPanel');
    render(<InstalledPanel ctx={ctx({ setRconConfig: set })} />);
    await waitFor(() => expect(screen.getByTestId('installed-run').textContent).toBe('en marche'));
    await waitFor(() => expect(b.callsOf('party_rcon_config_set')).toHaveLength(1));
    expect(b.callsOf('party_rcon_config_set')[0]).toMatchObject({ partyId: 42, game: 'minecraft', host: '127.0.0.1', port: 25575, password: 'pw1' });
    expect(set).toHaveBeenCalledWith(expect.objectContaining({ host: '127.0.0.1', port: 25575, hasPassword: true }));
    expect(screen.getByTestId('installed-preset').textContent).toContain('Minecraft');
    expect(access.execs[0]).toContain('inspect "qzn-mc"');
    expect(toasts().some((t) => t.startsWith('Console RCON configurée'))).toBe(true);
  });

  it('shows the state read after "Re-détecter", not the answer of a read that began before it', async () => {
    record({ container_name: 'qzn-mc', data_dir: '/data/server/42/mc' });
    // The first state read answers only once released: the server was still running then.
    let release: (r: ExecResult) => void = () => undefined;
    let statusReads = 0;
    const base = fakeAccess({}, () => ok());
    const access = {
      ...base,
      exec: async (command: string) => {
        base.execs.push(command);
        if (!command.includes('.State.Running')) return ok();
        statusReads += 1;
        if (statusReads === 1) return new Promise<ExecResult>((r) => { release = r; });
        return ok('false\n');
      },
    };
    const { ctx } = await setUp(access);
    const { InstalledPanel } = await import('./InstalledPanel');
    render(<InstalledPanel ctx={ctx()} />);
    await waitFor(() => expect(statusReads).toBe(1));
    fireEvent.click(screen.getByRole('button', { name: 'Re-détecter' }));
    await waitFor(() => expect(screen.getByTestId('installed-view').getAttribute('data-detection')).toBe('present'));
    release(ok('running\n'));
    await waitFor(() => expect(screen.getByTestId('installed-run').textContent).toBe('arrêté'));
    expect(statusReads).toBe(2);
  });

  it('shows an inconsistent state with the diagnostic, takes the real path, and purges', async () => {
    record({ container_name: 'qzn-mc', data_dir: '/data/old' });
    const access = fakeAccess({}, () => ({ stdout: 'x'.repeat(700), stderr: 'Error: No such object: qzn-mc', exitCode: 1, truncated: false }));
    await setUp(access);
    const { InstalledPanel } = await import('./InstalledPanel');
    render(<InstalledPanel ctx={(await setUp(access)).ctx()} />);
    await screen.findByText('État incohérent — détection serveur retournée « absent »');
    const diag = screen.getByTestId('installed-inconsistent').querySelector('pre')!.textContent!;
    expect(diag).toContain('exit 1');
    expect(diag).toContain('No such object');
    expect(diag).toContain(`${'x'.repeat(500)}\n`);
    expect(diag).not.toContain('x'.repeat(501));
    fireEvent.click(screen.getByText('Importer un install existant'));
    fireEvent.change(screen.getByTestId('installed-real-path'), { target: { value: '/data/new' } });
    fireEvent.click(screen.getByText('Enregistrer'));
    expect(JSON.parse(localStorage.getItem('qu3nzo:installState:42')!).vars.data_dir).toBe('/data/new');
    await waitFor(() => expect(access.execs.length).toBeGreaterThan(1));
    fireEvent.click(screen.getAllByText("Purger l'état local")[0]);
    await screen.findByText('Importer un serveur existant');
    expect(localStorage.getItem('qu3nzo:installState:42')).toBeNull();
  });

  it('imports an existing container, sends the password to the console configuration only', async () => {
    const access = fakeAccess({}, () => ok());
    const { b, ctx, toasts } = await setUp(access);
    const { InstalledPanel } = await import('./InstalledPanel');
    render(<InstalledPanel ctx={ctx()} />);
    fireEvent.click(screen.getByText('Importer un serveur existant'));
    fireEvent.change(screen.getByTestId('import-preset'), { target: { value: 'mc-docker' } });
    fireEvent.change(screen.getByTestId('import-data-dir'), { target: { value: '/srv/mc' } });
    fireEvent.change(screen.getByTestId('import-container'), { target: { value: '-v' } });
    fireEvent.click(screen.getByText('Importer'));
    await waitFor(() => expect(toasts().some((t) => t.startsWith('Import impossible|Nom de conteneur invalide'))).toBe(true));
    expect(localStorage.getItem('qu3nzo:installState:42')).toBeNull();
    fireEvent.change(screen.getByTestId('import-container'), { target: { value: 'mc' } });
    fireEvent.change(screen.getByTestId('import-rcon-password'), { target: { value: 'hunter2' } });
    fireEvent.click(screen.getByText('Importer'));
    await screen.findByTestId('installed-view');
    const { presetById } = await import('../install/presets');
    expect(toasts()).toContain(`Serveur importé|${presetById('mc-docker')!.label} — Qu3nzo peut maintenant le piloter.`);
    expect(b.callsOf('party_rcon_config_set')[0]).toMatchObject({ host: '127.0.0.1', port: 25575, password: 'hunter2' });
    expect(localStorage.getItem('qu3nzo:installState:42')).not.toContain('hunter2');
  });

  it('gives the log viewer the recorded container, and the folder view its folder', async () => {
    record({ container_name: 'qzn-mc', data_dir: '/data/server/42/mc' });
    const access = fakeAccess({}, () => ok('[Server] Done (3.2s)!'));
    const { ctx } = await setUp(access);
    const { LogViewer } = await import('../files/LogViewer');
    const { FolderSection } = await import('../files/FolderSection');
    render(<><LogViewer ctx={ctx()} source="docker" /><FolderSection ctx={ctx()} /></>);
    await screen.findByText('[Server] Done (3.2s)!');
    expect(access.execs[0]).toContain('docker logs --tail 300 qzn-mc 2>&1');
    expect(screen.getByTestId('folder-path').textContent).toBe('/data/server/42/mc');
    localStorage.clear();
    cleanup();
    render(<LogViewer ctx={ctx()} source="docker" />);
    await waitFor(() => expect(screen.getByTestId('log-viewer-error').textContent).toBe("Nom de conteneur invalide ou introuvable dans l'état d'install."));
  });

  it('stays hidden from a member who is not the host of a local server', async () => {
    const { ctx } = await setUp(null);
    const { InstalledPanel } = await import('./InstalledPanel');
    const { container } = render(<InstalledPanel ctx={ctx({ isHost: false })} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('mods section', () => {
  it('shows the back end error while the CurseForge and local mod commands are missing', async () => {
    const { ctx, b } = await setUp(null, 'dedicated');
    b.fail('cf_api_key_status', 'Commande inconnue : cf_api_key_status').fail('mods_list_installed_local', 'Commande inconnue : mods_list_installed_local');
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ hits: [{ project_id: 'P1', slug: 'sodium', title: 'Sodium', description: 'fast', downloads: 5 }] }))));
    const { ModsSection } = await import('../mods/ModsSection');
    render(<ModsSection ctx={ctx()} />);
    await screen.findByText('Sodium');
    expect(screen.getByTestId('modrinth-block').textContent).toBe("Configure d'abord ta connexion SFTP dans l'onglet FTP.");
    fireEvent.click(screen.getByText('CurseForge'));
    expect((await screen.findByTestId('curseforge-error')).textContent).toContain('cf_api_key_status');
    fireEvent.click(screen.getByText('Mods locaux'));
    expect((await screen.findByTestId('local-mods-error')).textContent).toContain('mods_list_installed_local');
    vi.unstubAllGlobals();
  });
});
