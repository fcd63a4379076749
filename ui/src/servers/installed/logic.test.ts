import { describe, expect, it } from 'vitest';
import type { CfDependencyFile } from '../../generated/tools.records';
import { presetById } from '../install/presets';
import type { InstallState } from '../install/types';
import { hasMap, hostOfAddress, isMapHost, mapUrl } from '../map/logic';
import { cfResolvedOf, planInstall } from '../mods/curseforge';
import { pickJar, searchUrl, sftpInstallBlock, targetFolder, versionsUrl } from '../mods/modrinth';
import { setModsConfig } from '../mods/config';
import { mergeLogRoster } from '../players/logRoster';
import type { PlayerRow } from '../players/parse';
import { importedState, infoFromInstall, infoFromProperties, parseProperties, rconGameOf, rconMatches, rconTargetOf } from './logic';
import { installRecordOf } from './record';

const mc = presetById('mc-docker')!;
const mcState: InstallState = { presetId: 'mc-docker', vars: { container_name: 'qzn-mc', data_dir: '/srv/mc', port: '25570', rcon_port: '25580' }, installedAt: 1 };

describe('server information of an install', () => {
  it('reads server.properties over the install values, and drops the console when RCON is off', () => {
    const props = '#Minecraft server properties\nserver-port=25599\nrcon.port = 25601\nrcon.password=s3cret\nmotd=a=b\n';
    expect(parseProperties(props).get('motd')).toBe('a=b');
    const fallback = infoFromInstall(mc, mcState);
    expect(fallback).toMatchObject({ source: 'install', gamePort: 25570, rconPort: 25580, rconPassword: null, updates: null });
    expect(infoFromProperties(props, fallback)).toMatchObject({ source: 'server.properties', gamePort: 25599, rconPort: 25601, rconPassword: 's3cret' });
    expect(infoFromProperties('server-port=abc\n', fallback)).toMatchObject({ gamePort: 25570, rconPort: 25580 });
    expect(infoFromProperties('enable-rcon=false\nrcon.password=x\n', fallback)).toMatchObject({ rconPort: null, rconPassword: null });
    expect(infoFromInstall(presetById('cs2-docker')!, { presetId: 'cs2-docker', vars: {}, installedAt: 0 })).toMatchObject({ gamePort: 27015, rconPort: 27016, updates: 'SteamCMD (auto-update)' });
  });

  it('configures the console at 127.0.0.1 for a local server and at the SFTP host otherwise', () => {
    const info = { source: 'server.properties' as const, gamePort: 25565, rconPort: 25575, rconPassword: 'pw', updates: null };
    expect(rconTargetOf(mc, info, true, 'files.test')).toEqual({ game: 'minecraft', host: '127.0.0.1', port: 25575, password: 'pw' });
    expect(rconTargetOf(mc, info, false, 'files.test')?.host).toBe('files.test');
    expect(rconTargetOf(mc, info, false, null)).toBeNull();
    expect(rconTargetOf(mc, { ...info, rconPassword: null }, true, null)).toBeNull();
    const saved = { id: 1, partyId: 2, game: 'minecraft', host: '127.0.0.1', port: 25575, passwordKeychainKey: 'k', hasPassword: true, createdAt: null, updatedAt: null };
    expect(rconMatches(saved, rconTargetOf(mc, info, true, null)!)).toBe(true);
    expect(rconMatches({ ...saved, hasPassword: false }, rconTargetOf(mc, info, true, null)!)).toBe(false);
    expect(['css', 'team-fortress-2', 'cs2', 'valheim'].map(rconGameOf)).toEqual(['source', 'source', 'cs2', 'other']);
  });

  it('imports an install with the given folders, refusing bad names and shell characters, keeping no password', () => {
    const target = { kind: 'local' as const, serverRoot: '/home/u/.local/share/Qu3nzo/server/7', family: 'linux' as const };
    const made = importedState(mc, { dataDir: '/srv/mc', containerName: 'mc-1' }, target, 5);
    expect(made).toMatchObject({ presetId: 'mc-docker', installedAt: 5, vars: { data_dir: '/srv/mc', container_name: 'mc-1' } });
    expect('vars' in made && 'rcon_password' in made.vars).toBe(false);
    for (const [input, error] of [
      [{ dataDir: '', containerName: 'x' }, 'Dossier de données requis.'],
      [{ dataDir: '/srv', containerName: '-v' }, 'Nom de conteneur invalide'],
      [{ dataDir: '/srv', containerName: 'a b' }, 'Nom de conteneur invalide'],
      [{ dataDir: '/srv/mc;rm -rf /', containerName: 'ok' }, 'contient un caractère interdit'],
    ] as const) {
      const r = importedState(mc, input, target, 0);
      expect('error' in r && r.error, JSON.stringify(input)).toContain(error);
    }
    const direct = presetById('mc-linux-direct')!;
    expect(importedState(direct, { installDir: '' }, target, 0)).toEqual({ error: "Dossier d'install requis." });
    expect(importedState(direct, { installDir: '/srv/minecraft' }, target, 0)).toMatchObject({ vars: { install_dir: '/srv/minecraft' } });
  });

  it('gives the log views the container, the game and the data folder', () => {
    expect(installRecordOf(mcState)).toEqual({ container: 'qzn-mc', preset: 'minecraft', dataFolder: '/srv/mc' });
    expect(installRecordOf({ presetId: 'mc-linux-direct', vars: { install_dir: '/srv/x', container_name: ' ' }, installedAt: 0 })).toEqual({ container: null, preset: 'minecraft', dataFolder: '/srv/x' });
    expect(installRecordOf(null)).toBeNull();
  });
});

describe('web map address', () => {
  const d = { kind: 'dynmap' as const, host: 'localhost', port: 8123 };
  it.each([
    ['', '', 'http://localhost:8123/'],
    ['', 'mc.example.org', 'http://mc.example.org:8123/'],
    ['10.0.0.5', 'mc.example.org', 'http://10.0.0.5:8123/'],
    ['[::1]', '', 'http://[::1]:8123/'],
    ['a b', '', null],
    ['x;y', '', null],
    ['evil.org/#', '', null],
  ])('override %j, remote %j', (override, remote, url) => {
    expect(mapUrl(override, remote, d)).toBe(url);
  });
  it('reads the detection and the host of a connection address', () => {
    expect(hasMap({ kind: 'none', host: 'localhost', port: 0 })).toBe(false);
    expect(hasMap(d)).toBe(true);
    expect(isMapHost('[fe80::1]')).toBe(true);
    expect(hostOfAddress('203.0.113.4:25565')).toBe('203.0.113.4');
    expect(hostOfAddress('[2001:db8::1]:25565')).toBe('[2001:db8::1]');
    expect(hostOfAddress(null)).toBe('');
  });
});

describe('Modrinth and CurseForge', () => {
  it('asks mods or plugins of the loader and version, and installs the primary jar', () => {
    setModsConfig({ modrinthApi: 'http://mr.test/v2' });
    const u = new URL(searchUrl(' sodium ', 'fabric', '1.21.1'));
    expect(u.origin + u.pathname).toBe('http://mr.test/v2/search');
    expect(JSON.parse(u.searchParams.get('facets')!)).toEqual([['project_type:mod'], ['categories:fabric'], ['versions:1.21.1']]);
    expect(u.searchParams.get('query')).toBe('sodium');
    expect(JSON.parse(new URL(searchUrl('', 'paper', '')).searchParams.get('facets')!)).toEqual([['project_type:plugin'], ['categories:paper']]);
    expect(versionsUrl('AANobbMI', 'fabric', '1.21')).toContain('/project/AANobbMI/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21%22%5D');
    setModsConfig(null);
    expect([targetFolder('paper'), targetFolder('neoforge')]).toEqual(['plugins/', 'mods/']);
    const jar = (filename: string, primary = false) => ({ url: `http://cdn.test/${filename}`, filename, primary, size: 10 });
    expect(pickJar([])).toEqual({ ok: false, error: 'Aucune version compatible' });
    expect(pickJar([{ files: [jar('sources.zip')] }])).toEqual({ ok: false, error: 'Pas de JAR primary' });
    expect(pickJar([{ files: [jar('a-dev.jar'), jar('a.jar', true)] }, { files: [jar('old.jar', true)] }])).toMatchObject({ ok: true, file: { filename: 'a.jar' } });
    expect(pickJar([{ files: [jar('first.jar'), jar('second.jar')] }])).toMatchObject({ ok: true, file: { filename: 'first.jar' } });
  });

  it('needs a saved SFTP account with its password to install on the server', () => {
    const c = { id: 1, partyId: 2, protocol: 'sftp', host: 'h', port: 22, username: 'u', basePath: '/', passwordKeychainKey: 'k', hasPassword: true, createdAt: null, updatedAt: null };
    expect(sftpInstallBlock(null)).toBe("Configure d'abord ta connexion SFTP dans l'onglet FTP.");
    expect(sftpInstallBlock({ ...c, protocol: 'ftps' })).toBe('Install via FTP/FTPS pas encore supporté — bascule en SFTP.');
    expect(sftpInstallBlock({ ...c, hasPassword: false })).toBe("Le mot de passe SFTP n'est pas enregistré.");
    expect(sftpInstallBlock(c)).toBeNull();
  });

  // A resolved entry as the back end sends it: the requiring mod by its id.
  const dep = (modName: string, isDependencyOf: number | null, modId: number, id: number, downloadUrl: string | null): CfDependencyFile => ({
    modName,
    isDependencyOf,
    file: { id, modId, fileName: `${modName.toLowerCase()}.jar`, displayName: modName, downloadUrl, gameVersions: [], fileLength: 0, releaseType: 1, dependencies: [] },
  });

  it('installs each CurseForge mod once, a picked mod staying a root, and counts files without address', () => {
    const a = [dep('A', null, 1, 11, 'https://x/a.jar'), dep('Lib', 1, 3, 33, null)].map(cfResolvedOf);
    const b = [dep('B', null, 2, 22, 'https://x/b.jar'), dep('A', 2, 1, 11, 'https://x/a.jar'), dep('Lib', 2, 3, 33, null)].map(cfResolvedOf);
    const plan = planInstall([b, a]);
    expect(plan.items.map((i) => [i.file.modId, i.isDependencyOf])).toEqual([[2, null], [1, null], [3, '2']]);
    expect(plan).toMatchObject({ roots: 2, dependencies: 1, withoutUrl: 1 });
  });

  it('reads the requiring mod as the back end sends it, a number', () => {
    const walk = [dep('Lanterns', null, 9901, 1, 'https://x/l.jar'), dep('Core', 9901, 9902, 2, 'https://x/c.jar')].map(cfResolvedOf);
    expect(walk.map((i) => i.isDependencyOf)).toEqual([null, '9901']);
    expect(planInstall([walk])).toMatchObject({ roots: 1, dependencies: 1 });
  });
});

describe('Counter-Strike 2 roster from the game log', () => {
  it('takes team and SteamID from the log and the rest from the console, by userid', () => {
    const row = (identifier: string, name: string, over: Partial<PlayerRow> = {}): PlayerRow => ({ name, identifier, steamId: null, playerUid: null, ping: 40, sessionSeconds: 60, address: '1.2.3.4:27005', team: null, ...over });
    const roster = new Map([['2', { userid: '2', name: 'Bob', steamId: '[U:1:22202]', team: 'CT', bot: false, online: true }]]);
    const merged = mergeLogRoster([row('2', 'Bob'), row('3', 'Eve', { team: 'T' })], roster);
    expect(merged[0]).toMatchObject({ team: 'CT', steamId: '76561197960287930', ping: 40, address: '1.2.3.4:27005' });
    expect(merged[1]).toMatchObject({ team: 'T', steamId: null });
    expect(mergeLogRoster([row('2', 'Bob')], null)[0].team).toBeNull();
  });
});
