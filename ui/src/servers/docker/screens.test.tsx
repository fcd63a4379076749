import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const container = (over: Record<string, unknown> = {}) => ({ id: 'abcdef0123456789', names: 'qu3nzo-minecraft-java', image: 'itzg/minecraft-server:latest', state: 'running', status: 'Up 2 minutes', ports: '0.0.0.0:25565->25565/tcp', ...over });

async function setUp() {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useToastStore } = await import('../../shell/stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}${t.description ? ` | ${t.description}` : ''}`);
  const { useNavigationStore } = await import('../../shell/stores/navigation');
  return { b, toasts, nav: () => useNavigationStore.getState().mainView };
}

describe('deployment wizard', () => {
  it('holds each step until the earlier ones are valid, then launches and opens the containers', async () => {
    const { b, toasts, nav } = await setUp();
    b.handle('docker_list_images', () => [{ id: '1', repository: 'itzg/minecraft-server', tag: 'latest', size: '1MB', created_since: 'now' }])
      .handle('docker_run', () => 'f00dfeedcafe0123456789\n'.trim());
    const { DockerImageLibrary } = await import('./ImageLibrary');
    render(<DockerImageLibrary />);
    const card = (await screen.findAllByTestId('docker-image-card')).find((c) => c.dataset.id === 'minecraft-java')!;
    await waitFor(() => expect(card.querySelector('[data-action="pull"]')!.textContent).toBe('Image présente'));
    fireEvent.click(card.querySelector('[data-action="deploy"]')!);
    expect(screen.getByTestId('docker-wizard-step').textContent).toBe('Étape 1 / 4');
    fireEvent.change(screen.getByTestId('docker-wizard-name'), { target: { value: '-v/:/x' } });
    expect(screen.getByTestId('docker-wizard-error').textContent).toBe('Caractères autorisés : lettres, chiffres, _ . -');
    expect((screen.getByTestId('docker-wizard-next') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByTestId('docker-wizard-name'), { target: { value: 'mc-e2e' } });
    fireEvent.click(screen.getByTestId('docker-wizard-next'));
    fireEvent.change(screen.getByLabelText('Valeur de EULA'), { target: { value: '' } });
    expect(screen.getByTestId('docker-wizard-error').textContent).toBe('« EULA » est requis');
    fireEvent.change(screen.getByLabelText('Valeur de EULA'), { target: { value: 'TRUE' } });
    fireEvent.click(screen.getByTestId('docker-wizard-next'));
    fireEvent.change(screen.getByLabelText('Port host'), { target: { value: '65536' } });
    expect(screen.getByTestId('docker-wizard-error').textContent).toBe('Tous les ports doivent avoir un host et un container');
    fireEvent.change(screen.getByLabelText('Port host'), { target: { value: '25566' } });
    fireEvent.click(screen.getByTestId('docker-wizard-next'));
    fireEvent.click(screen.getByTestId('docker-wizard-launch'));
    await waitFor(() => expect(nav()).toBe('dockerhub'));
    expect(b.callsOf('docker_run')).toEqual([{
      opts: {
        image: 'itzg/minecraft-server:latest', name: 'mc-e2e', restart: 'unless-stopped', volumes: [], ports: [{ host: '25566', container: '25565', proto: 'tcp' }],
        env: [{ name: 'EULA', value: 'TRUE' }, { name: 'TYPE', value: 'VANILLA' }, { name: 'VERSION', value: 'LATEST' }, { name: 'MEMORY', value: '2G' }],
      },
    }]);
    expect(toasts()).toContain('mc-e2e déployé | Container f00dfeedcafe démarré');
  });

  it('shows a refused launch inside the wizard', async () => {
    const { b } = await setUp();
    b.handle('docker_list_images', () => []).fail('docker_run', 'Conflict. The container name "/qu3nzo-terraria" is already in use');
    const { DockerImageLibrary } = await import('./ImageLibrary');
    render(<DockerImageLibrary />);
    fireEvent.change(screen.getByTestId('docker-images-search'), { target: { value: 'tshock' } });
    const cards = screen.getAllByTestId('docker-image-card');
    expect(cards.map((c) => c.dataset.id)).toEqual(['terraria']);
    fireEvent.click(cards[0].querySelector('[data-action="deploy"]')!);
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByTestId('docker-wizard-next'));
    fireEvent.click(screen.getByTestId('docker-wizard-launch'));
    expect((await screen.findByTestId('docker-wizard-error')).textContent).toContain('is already in use');
    expect(screen.getByTestId('docker-wizard')).toBeTruthy();
  });
});

describe('containers view', () => {
  it('tells a stopped daemon apart from a missing client', async () => {
    const { b } = await setUp();
    b.handle('docker_info', () => ({ installed: true, version: '28.2.2', server_running: false }));
    const { DockerHub } = await import('./DockerHub');
    render(<DockerHub />);
    expect(await screen.findByText("Démon Docker à l'arrêt")).toBeTruthy();
    expect(screen.getByText('CLI 28.2.2')).toBeTruthy();
    expect(screen.getByText('Démon DOWN')).toBeTruthy();
    expect(b.callsOf('docker_list_containers')).toEqual([]);
    cleanup();
    b.handle('docker_info', () => ({ installed: false, version: null, server_running: false }));
    render(<DockerHub />);
    expect(await screen.findByText("Docker n'est pas installé")).toBeTruthy();
    expect(screen.getByText('CLI absent')).toBeTruthy();
  });

  it('lists containers, reads their logs and includes stopped ones on demand', async () => {
    const { b } = await setUp();
    b.handle('docker_info', () => ({ installed: true, version: '28.2.2', server_running: true }))
      .handle('docker_list_containers', (a) => (a?.all ? [container(), container({ id: 'ff', names: 'old', state: 'exited', status: 'Exited (0)', ports: '' })] : [container()]))
      .handle('docker_logs', (a) => (a?.id === 'abcdef0123456789' ? '' : 'x'));
    const { DockerHub } = await import('./DockerHub');
    render(<DockerHub />);
    await waitFor(() => expect(screen.getAllByTestId('docker-container')).toHaveLength(1));
    fireEvent.click(screen.getByTestId('docker-show-all'));
    await waitFor(() => expect(screen.getAllByTestId('docker-container').map((r) => r.dataset.state)).toEqual(['running', 'exited']));
    fireEvent.click(screen.getAllByTestId('docker-container')[0].querySelector('[data-action="logs"]')!);
    expect((await screen.findByTestId('docker-logs')).textContent).toBe('(vide)');
    expect(b.callsOf('docker_logs')).toEqual([{ id: 'abcdef0123456789', tail: 300 }]);
    expect(screen.getByText('Logs · qu3nzo-minecraft-java')).toBeTruthy();
  });
});

describe('game-server settings', () => {
  it('shows the package instruction when Docker is missing', async () => {
    const { b } = await setUp();
    const advice = 'Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».';
    b.handle('docker_status', () => ({ installed: false, running: false, version: null, platform: 'linux', socket_present: false, hint: 'Docker introuvable dans le PATH.' }))
      .fail('docker_install', advice);
    const { GameServersSettings } = await import('./GameServersSettings');
    render(<GameServersSettings />);
    expect(await screen.findByText('Docker introuvable. Installe-le pour héberger des serveurs conteneurisés.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('docker-install'));
    await waitFor(() => expect(screen.getByText(advice)).toBeTruthy());
    fireEvent.click(screen.getByTestId('docker-recheck'));
    await waitFor(() => expect(b.callsOf('docker_status')).toHaveLength(2));
  });

  it('splits the program’s servers from other containers and keeps snapshots in local storage', async () => {
    const { b, toasts } = await setUp();
    b.handle('docker_status', () => ({ installed: true, running: true, version: '28.2.2', platform: 'linux', socket_present: true, hint: null }))
      .handle('docker_list_containers', () => [container(), container({ id: 'db1', names: 'mariadb', image: 'mariadb:11' })])
      .handle('docker_commit', () => 'sha256:1');
    const { GameServersSettings } = await import('./GameServersSettings');
    render(<GameServersSettings />);
    await waitFor(() => expect(screen.getAllByTestId('docker-container')).toHaveLength(2));
    expect(screen.getByText('Autres conteneurs')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Sauvegardes' }));
    const source = await screen.findByTestId('docker-snapshot-source');
    fireEvent.click(screen.getByTestId('docker-snapshot-create'));
    expect(screen.getByText('Sélectionne un container UP')).toBeTruthy();
    fireEvent.change(source, { target: { value: 'abcdef0123456789' } });
    fireEvent.change(screen.getByTestId('docker-snapshot-image'), { target: { value: ' ' } });
    fireEvent.click(screen.getByTestId('docker-snapshot-create'));
    expect(screen.getByText("Le nom de l'image est requis")).toBeTruthy();
    fireEvent.change(screen.getByTestId('docker-snapshot-image'), { target: { value: 'qu3nzo-snapshot' } });
    fireEvent.change(screen.getByTestId('docker-snapshot-tag'), { target: { value: 'v1' } });
    fireEvent.click(screen.getByTestId('docker-snapshot-create'));
    await waitFor(() => expect(toasts()).toContain('Snapshot créé | qu3nzo-snapshot:v1'));
    expect(b.callsOf('docker_commit')).toEqual([{ containerId: 'abcdef0123456789', image: 'qu3nzo-snapshot', tag: 'v1' }]);
    const stored = JSON.parse(localStorage.getItem('qu3nzo.docker.backups')!);
    expect(stored.version).toBe(1);
    expect(Object.keys(stored.state)).toEqual(['snapshots', 'jobs']);
    expect(stored.state.snapshots[0]).toMatchObject({ containerName: 'qu3nzo-minecraft-java', ref: 'qu3nzo-snapshot:v1', tag: 'v1' });
    expect(stored.state.snapshots[0].id).toMatch(/^snap-[0-9a-z]+-[0-9a-z]{5}$/);
  });
});

describe('backups view', () => {
  it('needs volume, source and target for a job, fills the source from the volume, and marks runs', async () => {
    const { b, toasts } = await setUp();
    b.handle('docker_list_images', () => []).handle('docker_list_containers', () => [])
      .handle('docker_volume_inspect', (a) => ({ name: a?.name, mountpoint: `/var/lib/docker/volumes/${a?.name}/_data`, driver: 'local' }));
    const { DockerBackups } = await import('./Backups');
    render(<DockerBackups />);
    expect(await screen.findByText('Aucun container UP')).toBeTruthy();
    fireEvent.change(screen.getByTestId('docker-job-volume'), { target: { value: 'mc-data' } });
    fireEvent.click(screen.getByText('Inspecter'));
    await waitFor(() => expect((screen.getByTestId('docker-job-source') as HTMLInputElement).value).toBe('/var/lib/docker/volumes/mc-data/_data'));
    fireEvent.click(screen.getByTestId('docker-job-add'));
    expect(screen.getByText('Volume, source et cible sont requis')).toBeTruthy();
    expect(screen.queryAllByTestId('docker-job')).toHaveLength(0);
    fireEvent.change(screen.getByTestId('docker-job-target'), { target: { value: '/backups/mc-data.tar' } });
    fireEvent.click(screen.getByTestId('docker-job-add'));
    expect(toasts()).toContain('Job de backup créé');
    const job = screen.getByTestId('docker-job');
    expect(job.textContent).toContain('/var/lib/docker/volumes/mc-data/_data → /backups/mc-data.tar');
    expect(job.textContent).toContain('Dernier run : —');
    fireEvent.click(screen.getByText('Marquer OK'));
    expect(screen.getByTestId('docker-job').textContent).toContain("Dernier run : à l’instant");
    const stored = JSON.parse(localStorage.getItem('qu3nzo.docker.backups')!);
    expect(stored.state.jobs[0]).toMatchObject({ volumeName: 'mc-data', schedule: 'manual', lastStatus: 'ok' });
    expect(stored.state.jobs[0].id).toMatch(/^job-[0-9a-z]+-[0-9a-z]{5}$/);
  });

  // The page in a browser beside a client without a window: no save dialog
  // opens, the screen says so and what to type, and the export of the shown
  // name says where the client wrote it.
  it.each([
    ['fr', 'Boîte de dialogue indisponible', "Garde un nom de fichier seul : l'archive sera écrite dans le dossier des exports", 'Image exportée'],
    ['en', 'File dialog unavailable', "Keep just a file name: the archive will be written in the application's exports folder.", 'Image exported'],
    ['ja', 'ファイルダイアログを開けません', 'ファイル名だけを入力してください。', 'イメージをエクスポートしました'],
  ])('without a window (%s) Browse says so and the export names the file written', async (language, noDialog, hint, exported) => {
    const { b, toasts } = await setUp();
    const { initI18n } = await import('../../shell/i18n');
    await initI18n().changeLanguage(language);
    const written = '/home/kai/.local/share/com.quenzo.app/exports/qu3nzo-snapshot_2026-12-31.tar';
    b.handle('docker_list_images', () => [{ id: '1', repository: 'qu3nzo-snapshot', tag: '2026-12-31', size: '1MB', created_since: 'now' }])
      .handle('docker_list_containers', () => [])
      .fail('plugin:dialog|save', 'Fenêtre indisponible : le client tourne sans affichage.')
      .handle('docker_save_image', () => written);
    const { DockerBackups } = await import('./Backups');
    render(<DockerBackups />);
    const field = (await screen.findByTestId('docker-export-path')) as HTMLInputElement;
    expect(field.value).toBe('qu3nzo-snapshot_2026-12-31.tar');
    fireEvent.click(field.parentElement!.querySelector('button')!);
    await waitFor(() => expect(toasts().find((x) => x.startsWith(`${noDialog} | `))).toContain(hint));
    expect(field.value).toBe('qu3nzo-snapshot_2026-12-31.tar');
    fireEvent.click(screen.getByTestId('docker-export-run'));
    await waitFor(() => expect(toasts()).toContain(`${exported} | ${written}`));
    expect(b.callsOf('docker_save_image')).toEqual([{ image: 'qu3nzo-snapshot:2026-12-31', path: 'qu3nzo-snapshot_2026-12-31.tar' }]);
  });

  it('exports a snapshot under the name its row shows when none was typed', async () => {
    const { b, toasts } = await setUp();
    localStorage.setItem('qu3nzo.docker.backups', JSON.stringify({ version: 1, state: { snapshots: [{ id: 'snap-1-abcde', containerId: 'abcdef0123456789', containerName: 'qu3nzo-minecraft-java', image: 'qu3nzo-snapshot', tag: 'v1', ref: 'qu3nzo-snapshot:v1', createdAt: Date.now() }], jobs: [] } }));
    const written = '/home/kai/.local/share/com.quenzo.app/exports/qu3nzo-snapshot_v1.tar';
    b.handle('docker_list_images', () => []).handle('docker_list_containers', () => []).handle('docker_save_image', () => written);
    const { DockerBackups } = await import('./Backups');
    render(<DockerBackups />);
    const row = await screen.findByTestId('docker-snapshot');
    expect((row.querySelector('[data-testid="docker-snapshot-path"]') as HTMLInputElement).value).toBe('qu3nzo-snapshot_v1.tar');
    fireEvent.click(row.querySelector('[data-action="export"]')!);
    await waitFor(() => expect(toasts()).toContain(`Image exportée | ${written}`));
    expect(b.callsOf('docker_save_image')).toEqual([{ image: 'qu3nzo-snapshot:v1', path: 'qu3nzo-snapshot_v1.tar' }]);
  });

  // The exports folder already held an archive of the name shown: the client
  // wrote the export under a numbered name beside it, and the toast says so.
  it.each([
    ['fr', 'Image exportée', '« qu3nzo-snapshot_v1.tar » existe déjà : l\'archive est écrite à côté, dans '],
    ['en', 'Image exported', '“qu3nzo-snapshot_v1.tar” already exists: the archive is written beside it, in '],
  ])('says (%s) when an export went beside an earlier archive of its name', async (language, exported, beside) => {
    const { b, toasts } = await setUp();
    const { initI18n } = await import('../../shell/i18n');
    await initI18n().changeLanguage(language);
    localStorage.setItem('qu3nzo.docker.backups', JSON.stringify({ version: 1, state: { snapshots: [{ id: 'snap-1-abcde', containerId: 'abcdef0123456789', containerName: 'qu3nzo-minecraft-java', image: 'qu3nzo-snapshot', tag: 'v1', ref: 'qu3nzo-snapshot:v1', createdAt: Date.now() }], jobs: [] } }));
    const written = '/home/kai/.local/share/com.quenzo.app/exports/qu3nzo-snapshot_v1 (2).tar';
    b.handle('docker_list_images', () => []).handle('docker_list_containers', () => []).handle('docker_save_image', () => written);
    const { DockerBackups } = await import('./Backups');
    render(<DockerBackups />);
    const row = await screen.findByTestId('docker-snapshot');
    fireEvent.click(row.querySelector('[data-action="export"]')!);
    await waitFor(() => expect(toasts()).toContain(`${exported} | ${beside}${written}`));
  });
});
