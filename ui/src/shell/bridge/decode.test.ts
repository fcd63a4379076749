import { describe, expect, it } from 'vitest';
import { TOOLS_REPLY_DECODERS, decodeRustPlusTeamInfo, type ToolsCommandTypes } from '../../generated/tools.records';
import { useAuthStore } from '../stores/auth';
import { typedCommandsOf } from './calls';
import { DecodeError, d } from './decode';
import { installBridgeDouble } from './double';

const member = { steam_id: '42', name: 'abc', x: 1.5, y: null, spawn_time: 0, is_online: true, is_alive: true, is_team_leader: false };

describe('strict decoders of the replies', () => {
  it('reads a reply of the record shape as it is', () => {
    expect(decodeRustPlusTeamInfo({ leader_steam_id: '42', members: [member], extra: 1 })).toEqual({ leader_steam_id: '42', members: [member] });
  });

  it('keeps every digit of a Steam ID above 2^53, which travels as text', () => {
    const reply = JSON.parse('{"leader_steam_id":"18446744073709551615","members":[{"steam_id":"76561198000000001","name":"a","x":0,"y":0,"spawn_time":0,"is_online":true,"is_alive":true,"is_team_leader":false}]}');
    const team = decodeRustPlusTeamInfo(reply);
    expect(team.leader_steam_id).toBe('18446744073709551615');
    expect(team.members[0].steam_id).toBe('76561198000000001');
    // As a JSON number the same id would already have lost its last digits.
    expect(String(JSON.parse('18446744073709551615'))).not.toBe('18446744073709551615');
    expect(() => decodeRustPlusTeamInfo({ leader_steam_id: 76561198000000001, members: [] })).toThrow('RustPlusTeamInfo.leader_steam_id: expected a text');
  });

  it.each([
    ['a number sent as text', { leader_steam_id: '42', members: [{ ...member, x: '5' }] }, 'RustPlusTeamInfo.members[0].x'],
    ['a missing field', { members: [] }, 'RustPlusTeamInfo.leader_steam_id'],
    ['a fraction where a whole number goes', { leader_steam_id: '4', members: [{ ...member, spawn_time: 4.5 }] }, 'RustPlusTeamInfo.members[0].spawn_time'],
    ['a boolean as a number', { leader_steam_id: '1', members: [{ ...member, is_online: 1 }] }, 'RustPlusTeamInfo.members[0].is_online'],
    ['no list', { leader_steam_id: '1', members: null }, 'RustPlusTeamInfo.members'],
    ['no object', [], 'RustPlusTeamInfo'],
  ])('refuses %s, naming where', (_, reply, at) => {
    let error: unknown = null;
    try {
      decodeRustPlusTeamInfo(reply);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(DecodeError);
    expect((error as DecodeError).at).toBe(at);
  });

  it('reads a pair by position and refuses a list of another length', () => {
    expect(d.tuple(['official', 72], 2, 'x')).toEqual(['official', 72]);
    for (const v of [['official'], ['official', 72, 1], { 0: 'official', 1: 72 }, null]) {
      expect(() => d.tuple(v, 2, 'x')).toThrow(DecodeError);
    }
  });

  it('keeps null apart from nothing', () => {
    expect(d.nullable(d.int)(null, 'x')).toBeNull();
    expect(() => d.nothing(0, 'x')).toThrow(DecodeError);
    expect(() => d.str(undefined, 'x')).toThrow('x: expected a text, found nothing');
  });

  it('the typed caller decodes each reply and adds the token where the command needs one', async () => {
    useAuthStore.setState({ token: 'tok' });
    const bridge = installBridgeDouble()
      .handle('palworld_stats_get', () => ({ wPlayerLevel: 5, wPalLevel: 1, wPalNormal: 1, wPalShiny: 2, wPalBoss: 3 }))
      .handle('rust_plus_has_token', () => 'yes');
    const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);
    await expect(tools.withToken('palworld_stats_get', { groupId: 'G1' })).resolves.toMatchObject({ wPalBoss: 3 });
    expect(bridge.callsOf('palworld_stats_get')).toEqual([{ token: 'tok', groupId: 'G1' }]);
    await expect(tools.call('rust_plus_has_token', { serverId: 's' })).rejects.toThrow('rust_plus_has_token: expected true or false');
    // A token held by the caller goes as it is, whoever is signed in now.
    useAuthStore.setState({ token: 'next' });
    await tools.withSession('held', 'palworld_stats_get', { groupId: 'G2' });
    expect(bridge.callsOf('palworld_stats_get')[1]).toEqual({ token: 'held', groupId: 'G2' });
  });
});
