import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileAccess, ServerCtx } from '../tools/types';
import { groupParty, rankRecord, roleMemberRecord } from '../../parties/testing';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const MC_LOG = [
  '[10:00:00] [Server thread/INFO]: Steve joined the game',
  '[10:00:10] [Server thread/INFO]: Alex joined the game',
  '[10:01:00] [Server thread/INFO]: Alex was slain by Steve using [Blade]',
  '[10:02:00] [Server thread/INFO]: Steve has made the advancement [Stone Age]',
].join('\n');

function fakeAccess(files: Record<string, string>, stdout = ''): FileAccess & { execs: string[] } {
  const execs: string[] = [];
  return {
    kind: 'sftp', basePath: '/srv/game', execs,
    list: async () => [],
    read: async (path) => {
      if (!(path in files)) throw new Error(`SFTP open(${path}) : No such file`);
      return { path, content: files[path], sizeBytes: files[path].length, isBinary: false, truncated: false };
    },
    write: async () => undefined,
    exec: async (command) => { execs.push(command); return { stdout, stderr: '', exitCode: null, truncated: false }; },
    tail: async () => ({ content: '', nextOffset: 0, reset: false }),
  };
}

async function setUp(game: string, slug: string) {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  const { partyFromRow } = await import('../../parties');
  const party = partyFromRow(groupParty({ id: 42, group_id: 'G1', party_type: 'dedicated', host_user_id: 7, host_pseudo: 'steve', title: 'Srv', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2345', admin_user_ids: null, game_slug: slug }));
  const rconConfig = { id: 1, partyId: 42, game, host: '127.0.0.1', port: 25575, passwordKeychainKey: 'party-rcon-42', hasPassword: true, createdAt: null, updatedAt: null };
  const ctx = (over: Partial<ServerCtx> = {}): ServerCtx => ({
    party, channel: { id: 3, name: 'serveur', kind: 'dedicated', emoji: null, color: null, categoryId: null, position: 0, isDefault: false },
    mask: 0, token: 'tok', isAdmin: true, isHost: true, rconConfig, setRconConfig: () => undefined,
    sftpConfig: { id: 1, partyId: 42, protocol: 'sftp', host: '127.0.0.1', port: 22, username: 'u', basePath: '/srv/game', passwordKeychainKey: 'party-sftp-42', hasPassword: true, createdAt: null, updatedAt: null },
    setSftpConfig: () => undefined, access: null, ...over,
  });
  b.handle('party_ranks_list', () => [rankRecord({ user_id: 7, rank: 'mod', custom_label: null })])
    .handle('party_role_members_list', () => [roleMemberRecord({ user_id: 7, pseudo: 'Steve' })])
    .handle('game_grades_for_party', () => ({ basis: 'points', thresholds: [] }));
  return { b, ctx, rconConfig };
}

// The section with every area's pieces registered (the Palworld rankings
// are the tools area's).
async function statsSection() {
  await import('../../tools');
  return (await import('./StatsSection')).StatsSection;
}

describe('statistics section', () => {
  it('ranks Minecraft players from the log and the stats files found through usercache', async () => {
    const { ctx } = await setUp('minecraft', 'minecraft');
    const access = fakeAccess({
      'data/logs/latest.log': MC_LOG,
      'data/usercache.json': JSON.stringify([{ name: 'Steve', uuid: '0f2e8c5a-1111-2222-3333-444455556666' }]),
      'data/server.properties': 'level-name=monde\n',
      'data/monde/stats/0f2e8c5a-1111-2222-3333-444455556666.json': JSON.stringify({ stats: { 'minecraft:killed': { 'minecraft:zombie': 5 } } }),
    });
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx({ access })} />);
    const board = await screen.findByTestId('mc-leaderboard');
    await waitFor(() => expect(board.querySelector('[data-player="Steve"]')).toBeTruthy());
    // 10 × 1 kill + 5 mobs + 5 × 1 advancement = 20, K/D 1 → round(20 × 0.8) = 16.
    const steve = board.querySelector('[data-player="Steve"]')!;
    expect(steve.textContent).toContain('🥇');
    expect(steve.textContent).toContain('Mod');
    expect(steve.textContent).toContain('16');
  });

  it('lists the places it tried when the log cannot be read', async () => {
    const { ctx } = await setUp('minecraft', 'minecraft');
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx({ access: fakeAccess({}) })} />);
    expect((await screen.findByTestId('mc-board-error')).textContent).toContain('essayé : logs/latest.log, data/logs/latest.log');
  });

  it('scores the CS2 scoreboard with the default weights when the party has none', async () => {
    const { b, ctx } = await setUp('cs2', 'cs2');
    b.fail('cs2_stats_for_party', 'command cs2_stats_for_party not found');
    const access = fakeAccess({}, [
      'L 01/02/2025 - 20:00:05: Started map "de_dust2"',
      'L 01/02/2025 - 20:01:00: "Ann<2><[U:1:100]><CT>" [1 2 3] killed "Ben<3><[U:1:200]><TERRORIST>" [1 2 3] with "ak47"',
    ].join('\n'));
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx({ access })} />);
    const board = await screen.findByTestId('cs2-scoreboard');
    await waitFor(() => expect(board.textContent).toContain('de_dust2'));
    expect(board.textContent).toContain('Ann');
    expect(access.execs[0]).toContain("cd '/srv/game/game/csgo/logs'");
  });

  it('ranks a local Palworld world with the weights of the party\'s group', async () => {
    const { b, ctx } = await setUp('palworld', 'palworld');
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { partyFromRow } = await import('../../parties');
    const local = partyFromRow(groupParty({ id: 43, group_id: 'G1', party_type: 'dedicated_local', host_user_id: 7, host_pseudo: 'steve', title: 'Pal', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2346', admin_user_ids: null, game_slug: 'palworld' }));
    localStorage.setItem('qu3nzo:installState:43', JSON.stringify({ presetId: 'palworld-docker', vars: { data_dir: '/srv/pal' }, installedAt: 1 }));
    b.handle('palworld_world_stats', () => ({
      players: [{ uid_hex: '0000001F', nickname: 'Ana', level: 10 }, { uid_hex: '0000002F', nickname: 'Bob', level: 12 }],
      pals: [
        { character_id: 'BOSS_Anubis', nickname: null, level: 40, owner_uid_hex: '0000001F', is_lucky: false, is_boss: true },
        { character_id: 'SheepBall', nickname: null, level: 2, owner_uid_hex: '0000002F', is_lucky: false, is_boss: false },
      ],
      best_effort: true,
      note: '2 joueur(s), 2 Pal(s) lus.',
    })).handle('palworld_stats_for_party', () => ({ wPlayerLevel: 1, wPalLevel: 1, wPalNormal: 0, wPalShiny: 0, wPalBoss: 1000 }));
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx({ party: local, sftpConfig: null })} />);
    const ranking = await screen.findByTestId('palworld-ranking');
    // Ana: 10 + 40 + 1000 boss; Bob: 12 + 2.
    const rows = [...ranking.querySelectorAll('[data-player]')].map((r) => [r.getAttribute('data-player'), r.getAttribute('data-score')]);
    expect(rows).toEqual([['Ana', '1050'], ['Bob', '14']]);
    expect(b.callsOf('palworld_world_stats')).toEqual([{ dataDir: '/srv/pal' }]);
    expect(b.callsOf('palworld_stats_for_party')).toEqual([{ token: 'tok', partyId: 43 }]);
    expect(screen.getByTestId('palworld-weights').textContent).toContain('boss ×1000');
  });

  it('tells a local Palworld party without a recorded data folder why nothing is read', async () => {
    const { b, ctx } = await setUp('palworld', 'palworld');
    const { partyFromRow } = await import('../../parties');
    const local = partyFromRow(groupParty({ id: 44, group_id: 'G1', party_type: 'dedicated_local', host_user_id: 7, host_pseudo: 'steve', title: 'Pal', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2347', admin_user_ids: null, game_slug: 'palworld' }));
    b.fail('palworld_stats_for_party', 'Session expirée, reconnecte-toi');
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx({ party: local, sftpConfig: null })} />);
    expect((await screen.findByTestId('palworld-stats')).textContent).toContain('Dossier de données du serveur introuvable');
    expect(b.callsOf('palworld_world_stats')).toEqual([]);
  });

  it('shows the Palworld save reader error', async () => {
    const { b, ctx } = await setUp('palworld', 'palworld');
    b.fail('palworld_world_stats_sftp', 'Lecteur de sauvegarde Palworld indisponible dans cette version.');
    const StatsSection = await statsSection();
    render(<StatsSection ctx={ctx()} />);
    expect((await screen.findByTestId('palworld-stats-error')).textContent).toBe('Lecteur de sauvegarde Palworld indisponible dans cette version.');
  });
});

describe('server statistics block', () => {
  it('counts players and compares the Minecraft version with the manifest setting', async () => {
    const { b, rconConfig } = await setUp('minecraft', 'minecraft');
    b.handle('rcon_connect', () => ({ connected: true, ping_ms: 1 }))
      .handle('rcon_disconnect', () => null)
      .handle('rcon_send', (a) => (a?.command === 'list' ? 'There are 2 of a max of 20 players online: a, b' : 'This server is running Paper version 1.21.2 (MC: 1.21.2)'));
    const fetcher = vi.fn(async () => new Response(JSON.stringify({ latest: { release: '1.21.4' } })));
    vi.stubGlobal('fetch', fetcher);
    const { setStatsConfig } = await import('./config');
    setStatsConfig({ minecraftVersionManifest: 'https://manifest.test/versions.json' });
    const { ServerStatsBlock } = await import('./index');
    render(<ServerStatsBlock config={rconConfig} />);
    await waitFor(() => expect(screen.getByTestId('server-stats-players').textContent).toBe('Joueurs : 2 / 20'));
    await waitFor(() => expect(screen.getByTestId('server-stats-version').textContent).toBe('Version 1.21.2 · Récente'));
    expect(fetcher).toHaveBeenCalledWith('https://manifest.test/versions.json');
  });
});
