import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import type { PartySftpConfig as SftpConfigRecord } from '../../generated/servers.records';
import { sftpConfigRecord } from '../testing';
import type { PartySftpConfig, ServerCtx } from '../tools/types';
import { groupParty } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const sftpRow = (over: Partial<SftpConfigRecord> = {}) =>
  sftpConfigRecord({ id: 3, party_id: 9, protocol: 'sftp', host: 'files.test', port: 22, username: 'mc', base_path: '/srv/game', password_keychain_key: 'party-sftp-9', has_password: true, ...over });

interface Setup { config?: SftpConfigRecord | null; files?: Record<string, string | { content: string; truncated?: boolean; binary?: boolean }> }

async function setUp({ config = null, files = {} }: Setup, section: 'ftp' | 'config' = 'ftp') {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '5', displayName: 'cinq', nickname: 'Cinq' }, status: 'connected', hydrated: true });
  const confirms: string[] = [];
  b.handle('plugin:dialog|message', (a) => {
    confirms.push(String(a?.message));
    return true;
  })
    .handle('party_sftp_config_get', () => config)
    .handle('party_sftp_config_set', (a) => sftpRow({ protocol: String(a?.protocol), host: String(a?.host), port: Number(a?.port), username: String(a?.username), base_path: String(a?.basePath), has_password: true }))
    .handle('party_sftp_list_dir', (a) =>
      Object.keys(files)
        .filter((p) => p.startsWith(`${a?.path}/`) && !p.slice(String(a?.path).length + 1).includes('/'))
        .map((p) => ({ name: p.split('/').pop(), path: p, is_dir: false, is_symlink: false, size_bytes: 10, permissions: '-rw-r--r--', mtime_unix: 1 })),
    )
    .handle('party_sftp_read_file', (a) => {
      const f = files[String(a?.path)];
      const v = typeof f === 'string' ? { content: f } : f;
      return { path: a?.path, content: v.content, size_bytes: v.content.length, is_binary: !!v.binary, truncated: !!v.truncated };
    })
    .handle('party_sftp_write_file', (a) => String(a?.content).length);
  const { partyFromRow } = await import('../../parties');
  const { useFileAccess } = await import('./access');
  const { FtpSection } = await import('./FtpSection');
  const { ConfigSection } = await import('./ConfigSection');
  const { sftpConfigFromRow } = await import('../tools/types');
  const party = partyFromRow(groupParty({ id: 9, title: 'Serveur', party_type: 'dedicated', status: 'open', visibility: 'group', public_code: 'AB12CD34', host_user_id: 5, game_slug: 'paper', connection_info: '203.0.113.4:25565' }));
  function Harness() {
    const [sftpConfig, setSftpConfig] = useState<PartySftpConfig | null>(section === 'config' && config ? sftpConfigFromRow(config) : null);
    const access = useFileAccess({ party, sftpConfig, isHost: true, isAdmin: true });
    const ctx = { party, channel: { id: 1, name: 'serveur' }, mask: 255, token: 'tok', isAdmin: true, isHost: true, rconConfig: null, setRconConfig: () => {}, sftpConfig, setSftpConfig, access } as unknown as ServerCtx;
    return section === 'ftp' ? <FtpSection ctx={ctx} /> : <ConfigSection ctx={ctx} />;
  }
  render(<Harness />);
  return { b, confirms };
}

describe('file-access settings', () => {
  it('fills the form from the party address, refuses ".." before any call and saves the trimmed values', async () => {
    const { b } = await setUp({});
    await waitFor(() => expect(b.callsOf('party_sftp_config_get')).toHaveLength(1));
    expect((screen.getByTestId('sftp-host') as HTMLInputElement).value).toBe('203.0.113.4');
    fireEvent.change(screen.getByTestId('sftp-user'), { target: { value: ' mc ' } });
    fireEvent.change(screen.getByTestId('sftp-base'), { target: { value: '/srv/../etc' } });
    fireEvent.change(screen.getByTestId('sftp-password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByTestId('sftp-save'));
    expect(await screen.findByTestId('sftp-config-error')).toHaveProperty('textContent', "Le chemin ne peut pas contenir '..'.");
    expect(b.callsOf('party_sftp_config_set')).toEqual([]);
    fireEvent.change(screen.getByTestId('sftp-base'), { target: { value: '  ' } });
    fireEvent.click(screen.getByTestId('sftp-save'));
    await waitFor(() => expect(b.callsOf('party_sftp_config_set')).toHaveLength(1));
    expect(b.callsOf('party_sftp_config_set')[0]).toEqual({ token: 'tok', partyId: 9, protocol: 'sftp', host: '203.0.113.4', port: 22, username: 'mc', basePath: '/', password: 'pw' });
    expect(JSON.parse(localStorage.getItem('qu3nzo:sftpCfg:9')!)).toEqual({ protocol: 'sftp', host: '203.0.113.4', port: 22, username: 'mc', basePath: '/' });
  });

  it('hands an old cached password to the credential store once, then drops it from the cache', async () => {
    localStorage.setItem('qu3nzo:sftpCfg:9', JSON.stringify({ protocol: 'sftp', host: 'old.test', port: 2222, username: 'u', basePath: '/x', pwb64: btoa('secret') }));
    const { b } = await setUp({ config: null });
    await waitFor(() => expect(b.callsOf('party_sftp_config_set')).toHaveLength(1));
    expect(b.callsOf('party_sftp_config_set')[0]).toMatchObject({ host: 'old.test', port: 2222, username: 'u', basePath: '/x', password: 'secret' });
    await waitFor(() => expect(localStorage.getItem('qu3nzo:sftpCfg:9')).not.toContain('pwb64'));
  });

  it('shows no browser for an FTP configuration', async () => {
    const { b } = await setUp({ config: sftpRow({ protocol: 'ftp', port: 21 }) });
    expect(await screen.findByText('Browser disponible uniquement en SFTP')).toBeTruthy();
    expect(b.callsOf('party_sftp_list_dir')).toEqual([]);
  });
});

describe('file browser', () => {
  it('opens, edits, confirms and saves a file, and pins it once', async () => {
    const { b, confirms } = await setUp({ config: sftpRow(), files: { '/srv/game/server.properties': 'motd=Salut\r\npvp=true\r\n' } });
    fireEvent.click(await screen.findByText(/server\.properties/, {}, { timeout: 20000 }));
    await screen.findByTestId('fs-view');
    expect(screen.getByTestId('fs-view').innerHTML).toContain('<span class="hl-key">motd</span>');
    expect((screen.getByTestId('fs-save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('fs-mode'));
    expect((screen.getByTestId('fs-textarea') as HTMLTextAreaElement).value).toBe('motd=Salut\npvp=true\n');
    fireEvent.change(screen.getByTestId('fs-textarea'), { target: { value: 'motd=Bonjour\npvp=true\n' } });
    expect(screen.getByTestId('fs-changed')).toBeTruthy();
    expect(screen.getByTestId('fs-footer').textContent).toBe('Party #9 · mc@files.test:22 · Modifications non sauvegardées');
    fireEvent.click(screen.getByTestId('fs-save'));
    await waitFor(() => expect(b.callsOf('party_sftp_write_file')).toHaveLength(1));
    expect(confirms).toEqual(["Écraser /srv/game/server.properties sur le serveur distant ? L'ancien contenu sera perdu."]);
    expect(b.callsOf('party_sftp_write_file')[0]).toMatchObject({ path: '/srv/game/server.properties', content: 'motd=Bonjour\npvp=true\n' });
    await waitFor(() => expect(screen.queryByTestId('fs-changed')).toBeNull());
    fireEvent.click(screen.getByTestId('fs-pin'));
    fireEvent.click(screen.getByTestId('fs-pin'));
    expect(JSON.parse(localStorage.getItem('qu3nzo:configFiles:9')!)).toEqual(['/srv/game/server.properties']);
  });

  it.each([
    ['truncated', { content: 'x', truncated: true }],
    ['binary', { content: '', binary: true }],
  ])('refuses to edit a %s file', async (_name, file) => {
    const { b } = await setUp({ config: sftpRow(), files: { '/srv/game/world.dat': file } });
    fireEvent.click(await screen.findByText(/world\.dat/, {}, { timeout: 20000 }));
    await screen.findByTestId('fs-view');
    expect(screen.queryByTestId('fs-mode')).toBeNull();
    expect((screen.getByTestId('fs-save') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/sauvegarde refusée pour éviter de le corrompre/)).toBeTruthy();
    expect(b.callsOf('party_sftp_write_file')).toEqual([]);
  });
});

describe('configuration section', () => {
  it('lists pinned files and the game files found, opening the first', async () => {
    localStorage.setItem('qu3nzo:configFiles:9', JSON.stringify(['/srv/game/plugins/a.yml']));
    const { b } = await setUp({ config: sftpRow(), files: { '/srv/game/server.properties': 'a=1', '/srv/game/plugins/a.yml': 'k: v' } }, 'config');
    await waitFor(() => expect(b.callsOf('party_sftp_read_file')).toHaveLength(1), { timeout: 20000 });
    expect(b.callsOf('party_sftp_read_file')[0]).toMatchObject({ path: '/srv/game/plugins/a.yml' });
    const items = [...screen.getByTestId('config-files').querySelectorAll('button')].map((x) => x.dataset.path);
    expect(items).toEqual(['/srv/game/plugins/a.yml', '/srv/game/server.properties']);
  });

  it('explains an empty list', async () => {
    await setUp({ config: sftpRow(), files: {} }, 'config');
    expect((await screen.findByTestId('config-empty', {}, { timeout: 20000 })).textContent).toMatch(/^Aucun fichier de config détecté/);
  });
});

describe('local access', () => {
  it('cuts a 3 MiB file at 2 MiB characters and shows undecodable bytes as binary', async () => {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    const big = 'é'.repeat(3 * 1024 * 1024);
    b.handle('plugin:fs|read_text_file', (a) => {
      if (String(a?.path).endsWith('.bin')) throw new Error('invalid UTF-8 byte at index 3');
      return big;
    });
    const { localAccess } = await import('./access');
    const access = localAccess(9, '/data/server/9');
    const read = await access.read('/data/server/9/big.log');
    expect(read).toMatchObject({ truncated: true, isBinary: false, sizeBytes: 6 * 1024 * 1024 });
    expect(read.content).toHaveLength(2 * 1024 * 1024);
    expect(await access.read('/data/server/9/x.bin')).toEqual({ path: '/data/server/9/x.bin', content: "[Fichier binaire — pas d'aperçu texte.]", sizeBytes: 0, isBinary: true, truncated: false });
  });
});
