import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServerCtx } from '../tools/types';
import { groupParty, rankRecord, roleMemberRecord } from '../../parties/testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const STATUS = ['map: oasis', 'num score ping name            lastmsg address               qport rate', '  0    12   48 ^1Alice          0 127.0.0.1:27960        1234 25000', '  1     3   50 Bob            0 127.0.0.1:27961        1235 25000'].join('\n');

async function setUp() {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'me', nickname: 'Me' }, status: 'connected', hydrated: true });
  const { partyFromRow } = await import('../../parties');
  const party = partyFromRow(groupParty({ id: 42, group_id: 'G1', party_type: 'dedicated', host_user_id: 7, host_pseudo: 'alice', title: 'ET', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2345', admin_user_ids: null, game_slug: 'etlegacy' }));
  const ctx = (over: Partial<ServerCtx> = {}): ServerCtx => ({
    party, channel: { id: 3, name: 'serveur', kind: 'dedicated', emoji: null, color: null, categoryId: null, position: 0, isDefault: false },
    mask: 0, token: 'tok', isAdmin: true, isHost: true,
    rconConfig: { id: 1, partyId: 42, game: 'etlegacy', host: '127.0.0.1', port: 27960, passwordKeychainKey: 'party-rcon-42', hasPassword: true, createdAt: null, updatedAt: null },
    setRconConfig: () => undefined,
    sftpConfig: { id: 1, partyId: 42, protocol: 'sftp', host: '127.0.0.1', port: 22, username: 'u', basePath: '/srv', passwordKeychainKey: 'party-sftp-42', hasPassword: true, createdAt: null, updatedAt: null },
    setSftpConfig: () => undefined, access: null, ...over,
  });
  b.handle('rcon_connect', () => ({ connected: true, ping_ms: 3 }))
    .handle('rcon_send', () => STATUS)
    .handle('rcon_disconnect', () => null)
    .handle('party_ranks_list', () => [rankRecord({ user_id: 7, rank: 'admin', custom_label: null })])
    .handle('party_role_members_list', () => [roleMemberRecord({ party_id: 42, user_id: 7, role_id: 1, pseudo: 'alice' })])
    .handle('party_sftp_tail_file', () => ({ content: 'partial\n  0:10 ClientUserinfoChanged: 0 n\\^1Alice\\t\\1\n  0:12 Kill: 0 1 8: ^1Alice killed Bob by MOD_MP40\nKill: 1022 1 37: <world> killed Bob by MOD_FALLING\n', next_offset: 200, size: 200, reset: false }));
  return { b, ctx };
}

describe('live ETLegacy match', () => {
  it('asks for the console without a configuration with password', async () => {
    const { ctx } = await setUp();
    const { LiveMatchSection } = await import('./LiveMatchSection');
    render(<LiveMatchSection ctx={ctx({ rconConfig: null })} />);
    expect(screen.getByText('Connexion RCON requise')).toBeTruthy();
  });

  it('shows the roster, the kill feed and the match table with party ranks', async () => {
    const { b, ctx } = await setUp();
    const { LiveMatchSection } = await import('./LiveMatchSection');
    render(<LiveMatchSection ctx={ctx()} />);
    await waitFor(() => expect(screen.getByTestId('live-map').textContent).toBe('oasis'));
    const roster = await screen.findByTestId('live-roster');
    expect(within(roster).getByText('Axis')).toBeTruthy();
    const feed = await screen.findByTestId('live-feed');
    expect(feed.textContent).toContain('Alice a tué Bob (Mp40)');
    const table = screen.getByTestId('live-stats');
    const alice = table.querySelector('[data-player="alice"]')!;
    expect(alice.textContent).toContain('Admin');
    expect(table.querySelector('[data-player="bob"]')!.textContent).toContain('-3');
    expect(b.callsOf('rcon_connect')[0]).toEqual({ serverId: 'party-rcon-42', host: '127.0.0.1', port: 27960, game: 'etlegacy' });
    expect(b.callsOf('party_sftp_tail_file')[0]).toEqual({ token: 'tok', partyId: 42, path: 'legacy/games_mp.log', fromOffset: -1 });
  });

  it('opens a dropped session again once within the same poll', async () => {
    const { b, ctx } = await setUp();
    let sends = 0;
    b.handle('rcon_send', () => {
      sends += 1;
      if (sends === 1) throw new Error('RCON non connecté');
      return STATUS;
    });
    const { LiveMatchSection } = await import('./LiveMatchSection');
    render(<LiveMatchSection ctx={ctx()} />);
    await waitFor(() => expect(screen.getByTestId('live-map').textContent).toBe('oasis'));
    expect(b.callsOf('rcon_connect')).toHaveLength(2);
    expect(screen.queryByTestId('live-status-error')).toBeNull();
  });

  it('keeps the roster and shows the error when the console fails, reconnecting next time', async () => {
    const { b, ctx } = await setUp();
    b.fail('rcon_connect', 'Connexion RCON refusée.');
    const { LiveMatchSection } = await import('./LiveMatchSection');
    render(<LiveMatchSection ctx={ctx({ sftpConfig: null })} />);
    expect((await screen.findByTestId('live-status-error')).textContent).toBe('Connexion RCON refusée.');
    expect(screen.getByTestId('live-no-files')).toBeTruthy();
    await waitFor(() => expect(b.callsOf('rcon_send')).toEqual([]));
  });
});
