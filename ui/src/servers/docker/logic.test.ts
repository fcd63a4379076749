import { describe, expect, it } from 'vitest';
import type { DiscoveredServer, DockerImage } from './api';
import { CATALOG } from './catalog';
import {
  containerNameError, defaultContainerName, envError, exportFileName, hasLocalImage, isOwnServer, joinLink, localId, NAME_CHARS, NAME_REQUIRED, portRowOf,
  portsError, PORTS_REQUIRED, ramLabel, relativeTime, runOptsOf, splitImageRef, withSnapshot,
} from './logic';

const image = (repository: string, tag: string): DockerImage => ({ id: 'x', repository, tag, size: '1MB', createdSince: 'now' });
const server = (gameLabel: string, host = 'self', publicPort = 25565): DiscoveredServer => ({
  containerId: 'c', name: 'n', image: 'i', gameLabel, publicPort, proto: 'tcp', ownerUserId: '1', ownerPseudo: 'p', host,
});

describe('deployment wizard rules', () => {
  it('derives a valid default name from every catalogue id', () => {
    expect(defaultContainerName('minecraft-java')).toBe('qu3nzo-minecraft-java');
    expect(defaultContainerName('Weird Id!!')).toBe('qu3nzo-weird-id');
    expect(defaultContainerName('x'.repeat(80))).toHaveLength(60);
    for (const e of CATALOG) expect(containerNameError(defaultContainerName(e.id))).toBeNull();
  });

  it.each([
    ['', NAME_REQUIRED],
    ['   ', NAME_REQUIRED],
    ['-v', NAME_CHARS],
    ['my server', NAME_CHARS],
    ['.hidden', NAME_CHARS],
    ['mc_1.20-paper', null],
    ['9lives', null],
  ])('name %j gives %j', (name, expected) => expect(containerNameError(name)).toBe(expected));

  it('needs every required variable', () => {
    expect(envError([{ name: 'EULA', value: '', required: true, hint: '' }])).toBe('« EULA » est requis');
    expect(envError([{ name: 'EULA', value: 'TRUE', required: true, hint: '' }, { name: 'X', value: '', required: false, hint: '' }])).toBeNull();
  });

  it.each([
    [{ host: '25565', container: '25565' }, null],
    [{ host: '2456-2457', container: '2456-2457' }, null],
    [{ host: '127.0.0.1:8080', container: '80' }, null],
    [{ host: '', container: '25565' }, PORTS_REQUIRED],
    [{ host: '0', container: '25565' }, PORTS_REQUIRED],
    [{ host: '65536', container: '25565' }, PORTS_REQUIRED],
    [{ host: '25565', container: '-p' }, PORTS_REQUIRED],
    [{ host: '2457-2456', container: '2456' }, PORTS_REQUIRED],
  ])('port %j gives %j', (p, expected) => expect(portsError([{ ...p, proto: 'tcp' }])).toBe(expected));

  it('turns catalogue ports into mappings and builds the run options', () => {
    expect(portRowOf('2456-2457/udp')).toEqual({ host: '2456-2457', container: '2456-2457', proto: 'udp' });
    expect(portRowOf('25565/tcp')).toEqual({ host: '25565', container: '25565', proto: 'tcp' });
    const env = [{ name: ' EULA ', value: 'TRUE', required: true, hint: '' }, { name: '  ', value: 'dropped', required: false, hint: '' }];
    expect(runOptsOf('img:latest', ' mc ', 'always', env, [portRowOf('25565/tcp')], { host: '/srv', mount: '' })).toEqual({
      image: 'img:latest', name: 'mc', env: [{ name: 'EULA', value: 'TRUE' }], ports: [{ host: '25565', container: '25565', proto: 'tcp' }], volumes: [], restart: 'always',
    });
    expect(runOptsOf('i', 'n', 'no', [], [], { host: '/srv', mount: '/data' }).volumes).toEqual([{ host: '/srv', mount: '/data' }]);
  });

  it('labels the recommended memory', () => {
    expect(ramLabel(512)).toBe('512 Mo RAM');
    expect(ramLabel(2048)).toBe('2 Go RAM');
    expect(ramLabel(1536)).toBe('1.5 Go RAM');
  });
});

describe('images and records', () => {
  it('counts a reference without tag as present when its latest is local', () => {
    const local = [image('teamspeak', 'latest'), image('itzg/minecraft-server', 'java21'), image('localhost:5000/x', 'v1')];
    expect(hasLocalImage('teamspeak', local)).toBe(true);
    expect(hasLocalImage('teamspeak:latest', local)).toBe(true);
    expect(hasLocalImage('itzg/minecraft-server', local)).toBe(false);
    expect(hasLocalImage('itzg/minecraft-server:java21', local)).toBe(true);
    expect(splitImageRef('localhost:5000/x')).toEqual({ repository: 'localhost:5000/x', tag: 'latest' });
    expect(hasLocalImage('localhost:5000/x:v1', local)).toBe(true);
  });

  it('keeps 50 snapshots, newest first: the 51st drops the oldest', () => {
    let list: number[] = [];
    for (let i = 1; i <= 51; i++) list = withSnapshot(list, i);
    expect(list).toHaveLength(50);
    expect(list[0]).toBe(51);
    expect(list.at(-1)).toBe(2);
  });

  it('names ids, archives and times', () => {
    expect(localId('snap', 36 ** 3)).toMatch(/^snap-1000-[0-9a-z]{5}$/);
    expect(localId('job')).toMatch(/^job-[0-9a-z]+-[0-9a-z]{5}$/);
    expect(exportFileName('qu3nzo-snapshot:2026-12-18')).toBe('qu3nzo-snapshot_2026-12-18.tar');
    expect(exportFileName('a/b:c')).toBe('a_b_c.tar');
    const now = 1_800_000_000_000;
    // The interface language's own forms (Intl writes a no-break space).
    const shown = (at: number) => relativeTime(at, now).replace(/\s/g, ' ');
    expect(shown(now - 30_000)).toBe('à l’instant');
    expect(shown(now - 5 * 60_000)).toBe('il y a 5 min');
    expect(shown(now - 3 * 3600_000)).toBe('il y a 3 h');
    expect(relativeTime(now - 3 * 86400_000, now)).toMatch(/^\d{1,2} \S+/);
    expect(relativeTime(null, now)).toBe('—');
  });

  it('opens the game on an announced server', () => {
    expect(joinLink(server('Minecraft'))).toBe('minecraft://?addServer&name=Qu3nzo&hostname=localhost&port=25565');
    expect(joinLink(server('Minecraft Bedrock', '10.8.0.2', 19132))).toBe('minecraft://?addExternalServer=Qu3nzo|10.8.0.2:19132');
    expect(joinLink(server('Counter-Strike 2', 'self', 27015))).toBe('steam://connect/localhost:27015');
    expect(joinLink(server('Factorio'))).toBeNull();
  });

  it('tells the program’s own servers from other containers', () => {
    const c = (names: string, img: string) => ({ id: '1', names, image: img, state: 'running', status: 'Up', ports: '' });
    expect(isOwnServer(c('qu3nzo-minecraft-java', 'whatever'))).toBe(true);
    expect(isOwnServer(c('mc', 'itzg/minecraft-server:latest'))).toBe(true);
    expect(isOwnServer(c('db', 'mariadb:11'))).toBe(false);
  });
});
