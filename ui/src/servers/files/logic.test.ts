import { beforeEach, describe, expect, it } from 'vitest';
import { sftpEntryRecord } from '../testing';
import { sftpEntryFromRow } from '../tools/types';
import {
  addPinned, autoOpenNames, breadcrumbs, configFileList, formatSize, hostOfConnection, isDecodeFailure, normaliseLf, parentPath,
  portAfterProtocolChange, readPinned, readSftpCache, separatorOf, sftpSaveValues, sortEntries, validateSftpForm, writeSftpCache, type SftpForm,
} from './logic';

const entryFromRow = (o: Parameters<typeof sftpEntryRecord>[0]) => sftpEntryFromRow(sftpEntryRecord(o));

describe('sizes and text', () => {
  it.each([
    [0, '0 o'],
    [1023, '1023 o'],
    [1024, '1.0 Kio'],
    [1536, '1.5 Kio'],
    [2 * 1024 * 1024, '2.0 Mio'],
    [3 * 1024 ** 3 + 1024 ** 3 / 4, '3.25 Gio'],
  ])('%i bytes read %s', (n, text) => expect(formatSize(n)).toBe(text));
  it('normalises CRLF and CR to LF', () => expect(normaliseLf('a\r\nb\rc\n')).toBe('a\nb\nc\n'));
  it.each([
    ['invalid utf-8 sequence', true],
    ['stream did not contain valid UTF-8', true],
    ['Invalid encoding', true],
    ['forbidden path: /x', false],
  ])('%s is a decoding failure: %s', (m, out) => expect(isDecodeFailure(m)).toBe(out));
});

describe('paths under the base folder', () => {
  it.each([
    ['/srv/game/plugins/x', '/srv/game', '/srv/game/plugins'],
    ['/srv/game/plugins', '/srv/game', '/srv/game'],
    ['/srv/game', '/srv/game', '/srv/game'],
    ['/srv/gamex/a', '/srv/game', '/srv/game'],
    ['/etc', '/srv/game', '/srv/game'],
    ['/a', '/', '/'],
    ['C:\\srv\\game\\cfg', 'C:\\srv\\game', 'C:\\srv\\game'],
  ])('the parent of %s under %s is %s', (path, base, out) => expect(parentPath(path, base, separatorOf(base))).toBe(out));
  it('builds crumbs from the base folder', () => {
    expect(breadcrumbs('/srv/game/world/region', '/srv/game/')).toEqual([
      { label: '/srv/game', path: '/srv/game' },
      { label: 'world', path: '/srv/game/world' },
      { label: 'region', path: '/srv/game/world/region' },
    ]);
    expect(breadcrumbs('/srv/gamex', '/srv/game')).toEqual([{ label: '/srv/game', path: '/srv/game' }]);
    expect(breadcrumbs('/a/b', '/').map((c) => c.path)).toEqual(['/', '/a', '/a/b']);
  });
  it('uses a backslash only when the base path holds one', () => {
    expect(separatorOf('C:\\Users\\me')).toBe('\\');
    expect(separatorOf('/home/me')).toBe('/');
  });
});

describe('entries', () => {
  it('puts folders first, then names without case', () => {
    const rows = ['b.txt', 'A.txt', 'zdir/', 'Cdir/'].map((n) => entryFromRow({ name: n.replace('/', ''), is_dir: n.endsWith('/') }));
    expect(sortEntries(rows).map((e) => e.name)).toEqual(['Cdir', 'zdir', 'A.txt', 'b.txt']);
  });
});

const form = (over: Partial<SftpForm> = {}): SftpForm => ({ protocol: 'sftp', host: 'play.example.org', port: '22', username: 'mc', basePath: '/srv/game', password: 'pw', ...over });

describe('file-access settings form', () => {
  it.each([
    [{ host: '  ' }, true, 'Adresse host requise.'],
    [{ host: 'h'.repeat(121) }, true, 'Adresse host trop longue.'],
    [{ port: '0' }, true, 'Port invalide (1–65535).'],
    [{ port: '65536' }, true, 'Port invalide (1–65535).'],
    [{ port: '22a' }, true, 'Port invalide (1–65535).'],
    [{ username: '' }, true, "Nom d'utilisateur requis."],
    [{ username: 'u'.repeat(65) }, true, "Nom d'utilisateur trop long."],
    [{ basePath: '/srv/../etc' }, true, "Le chemin ne peut pas contenir '..'."],
    [{ basePath: '/srv/a..b' }, true, "Le chemin ne peut pas contenir '..'."],
    [{ password: '' }, false, 'Mot de passe requis pour la première configuration.'],
    [{ password: '' }, true, null],
    [{ host: 'h'.repeat(120), port: '65535' }, false, null],
  ])('%j (stored: %s) reads %s', (over, stored, out) => expect(validateSftpForm(form(over), stored)).toBe(out));
  it('checks the host before the port and the port before the user', () => {
    expect(validateSftpForm(form({ host: '', port: '0', username: '' }), true)).toBe('Adresse host requise.');
    expect(validateSftpForm(form({ port: '0', username: '' }), true)).toBe('Port invalide (1–65535).');
  });
  it('sends trimmed values, "/" for an empty base path and null for no password', () => {
    expect(sftpSaveValues(form({ host: ' h ', port: ' 2222 ', username: ' u ', basePath: '  ', password: '' }))).toEqual({
      protocol: 'sftp', host: 'h', port: 2222, username: 'u', basePath: '/', password: null,
    });
  });
  it.each([
    ['22', 'sftp', 'ftp', '21'],
    ['', 'sftp', 'ftps', '990'],
    ['2222', 'sftp', 'ftp', '2222'],
    ['21', 'ftp', 'sftp', '22'],
  ] as const)('port %s going %s → %s becomes %s', (port, from, to, out) => expect(portAfterProtocolChange(port, from, to)).toBe(out));
  it.each([
    ['1.2.3.4:27015', '1.2.3.4'],
    ['[::1]:22', '[::1]'],
    ['play.example.org', 'play.example.org'],
    [null, ''],
  ])('the host of %s is %s', (info, host) => expect(hostOfConnection(info)).toBe(host));
});

describe('local cache', () => {
  beforeEach(() => localStorage.clear());
  it('keeps no password and reads an old pwb64 once', () => {
    localStorage.setItem('qu3nzo:sftpCfg:7', JSON.stringify({ protocol: 'ftp', host: 'h', port: 21, username: 'u', basePath: '/x', pwb64: btoa(String.fromCharCode(...new TextEncoder().encode('mot-de-passé'))) }));
    const { cache, legacyPassword } = readSftpCache(7);
    expect(legacyPassword).toBe('mot-de-passé');
    writeSftpCache(7, cache!);
    expect(JSON.parse(localStorage.getItem('qu3nzo:sftpCfg:7')!)).toEqual({ protocol: 'ftp', host: 'h', port: 21, username: 'u', basePath: '/x' });
    expect(readSftpCache(7).legacyPassword).toBeNull();
  });
  it('reads a broken entry as none', () => {
    localStorage.setItem('qu3nzo:sftpCfg:8', '{nope');
    expect(readSftpCache(8)).toEqual({ cache: null, legacyPassword: null });
  });
});

describe('pinned files', () => {
  beforeEach(() => localStorage.clear());
  it('pins a path once, in insertion order, and skips blanks', () => {
    addPinned(3, '/srv/game/server.properties');
    addPinned(3, '/srv/game/ops.json');
    addPinned(3, '/srv/game/server.properties');
    addPinned(3, '  ');
    expect(readPinned(3)).toEqual(['/srv/game/server.properties', '/srv/game/ops.json']);
    expect(JSON.parse(localStorage.getItem('qu3nzo:configFiles:3')!)).toHaveLength(2);
  });
});

describe('configuration files per game', () => {
  it.each([
    ['paper', ['server.properties']],
    ['cs2', ['gamemode_competitive_server.cfg', 'server.cfg']],
    ['counter-strike', ['gamemode_competitive_server.cfg', 'server.cfg']],
    ['garrys-mod', ['server.cfg']],
    ['ark', ['GameUserSettings.ini', 'Game.ini']],
    ['factorio', ['server-settings.json']],
    ['valheim', ['start_server.txt', 'server.cfg']],
    ['terraria', ['serverconfig.txt']],
    [null, ['server.properties', 'server.cfg', 'config.cfg', 'settings.cfg', 'config.ini']],
  ])('%s opens %j', (slug, names) => expect(autoOpenNames(slug)).toEqual(names));
  it('lists pinned paths, then the game files found in the base folder', () => {
    const entries = [entryFromRow({ name: 'server.cfg', path: '/g/server.cfg' }), entryFromRow({ name: 'logs', path: '/g/logs', is_dir: true })];
    expect(configFileList(['/g/a.cfg', '/g/server.cfg'], ['gamemode_competitive_server.cfg', 'server.cfg'], entries, '/g')).toEqual(['/g/a.cfg', '/g/server.cfg']);
    expect(configFileList([], ['server.cfg'], entries, '/g')).toEqual(['/g/server.cfg']);
  });
});
