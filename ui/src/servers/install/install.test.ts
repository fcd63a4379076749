import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadInstallState, patchInstallVars, removeInstallState, saveInstallState, storedVars } from './installState';
import { lifecycleScript, parseStatus, stateValues } from './lifecycle';
import { defaultGamePort, gameKeyForSlug, presetById, PRESETS, presetsForGame } from './presets';
import { countStages, progressPercent, renderScript, resolveValues, type InstallTarget } from './render';
import { parseMemoryGb, parseResources, parseSize, riskLevel } from './resources';
import { REMOVE_DATA_DIR } from './scripts';
import { parentDir, protectedPathsOf } from './target';
import type { FileAccess } from '../tools/types';

const remote: InstallTarget = { kind: 'remote', basePath: '/home/gamer', family: 'linux' };
const local: InstallTarget = { kind: 'local', serverRoot: '/home/me/.local/share/Qu3nzo/server', family: 'linux' };
const mcDocker = presetById('mc-docker')!;
const mcDirect = presetById('mc-linux-direct')!;

describe('the catalogue', () => {
  it('holds 29 presets with unique ids, each ending with the shared system switch', () => {
    expect(PRESETS).toHaveLength(29);
    expect(new Set(PRESETS.map((p) => p.id)).size).toBe(29);
    for (const p of PRESETS) {
      expect(p.vars[p.vars.length - 1].name).toBe('skip_system_install');
      if (p.method === 'docker') expect(p.requires?.docker).toBe(true);
      // Every stage the progress counts is a line the script prints.
      expect(countStages(p.scriptTemplate)).toBeGreaterThan(1);
    }
  });

  it.each([
    ['minecraft', 'minecraft'],
    ['mc', 'minecraft'],
    ['rust', 'rust'],
    ['cs2', 'cs2'],
    ['counter-strike-2', 'cs2'],
    ['etlegacy', 'etlegacy'],
    ['wolfenstein-enemy-territory', 'etlegacy'],
    ['css', 'css'],
    ['garrys-mod', 'source'],
    ['project-zomboid', 'project-zomboid'],
    ['7-days-to-die', '7-days-to-die'],
    ['valheim', 'valheim'],
    ['terraria', 'terraria'],
    ['tetris', null],
    ['', null],
  ])('game key of %j is %j', (slug, key) => {
    expect(gameKeyForSlug(slug)).toBe(key);
  });

  it('offers the Source-engine presets together and the default game ports', () => {
    expect(presetsForGame('source').map((p) => p.id).sort()).toEqual(['css-docker', 'gmod-docker', 'l4d2-docker', 'tf2-docker']);
    expect(presetsForGame('minecraft').map((p) => p.id)).toEqual(['mc-windows-direct', 'mc-linux-direct', 'mc-docker']);
    expect(defaultGamePort('minecraft')).toBe(25565);
    expect(defaultGamePort('cs2')).toBe(27015);
    expect(defaultGamePort('rust')).toBe(28015);
    expect(defaultGamePort(null)).toBe(25565);
  });
});

describe('rendering', () => {
  const filled = { rcon_password: 'sekret' };

  it.each([';', '`', '$', '&', '|', '<', '>', '\n', '\r'])('refuses a server name holding %j, naming the field', (ch) => {
    const r = renderScript(mcDocker, { ...filled, server_name: `Mon${ch}serveur` }, { target: remote });
    expect(r.ok).toBe(false);
    if (!r.ok) {
      expect(r.error).toContain('« Nom du serveur » contient un caractère interdit');
      expect(r.error).toContain('` $ ; & | < >');
    }
  });

  it('replaces placeholders (spaces allowed inside) and keeps docker formats', () => {
    const p = { ...mcDocker, scriptTemplate: 'echo "{{ server_name }}" {{port}} {{.State.Running}} {{unknown}}' };
    const r = renderScript(p, { ...filled, server_name: '  Chez Bob  ' }, { target: remote });
    expect(r.ok && r.script.split('\n').pop()).toBe('echo "Chez Bob" 25565 {{.State.Running}} {{unknown}}');
  });

  it('prefixes bash scripts with the preamble: strict mode, package managers in order, the root block and exit 13', () => {
    const r = renderScript(mcDirect, filled, { target: remote });
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.script.startsWith('set -euo pipefail\nSKIP_SYSTEM_INSTALL=false\n')).toBe(true);
    expect(r.script).toContain('for m in apt-get dnf yum pacman apk zypper; do');
    expect(r.script).toContain('apt-get:java21) echo openjdk-21-jre-headless');
    expect(r.script).toContain('exit 13');
    expect(r.script).toContain('mkdir -p "/home/gamer/minecraft"');
    expect(r.script).toContain('pkg_install java21 curl jq screen');
  });

  it('rebases /opt defaults onto the SFTP base or the app server folder', () => {
    expect(resolveValues(mcDirect, {}, remote).install_dir).toBe('/home/gamer/minecraft');
    expect(resolveValues(mcDirect, {}, { ...remote, basePath: '/' }).install_dir).toBe('/minecraft');
    expect(resolveValues(mcDirect, {}, local).install_dir).toBe('/home/me/.local/share/Qu3nzo/server/minecraft');
    expect(resolveValues(mcDirect, {}, { kind: 'local', serverRoot: 'C:\\Users\\me\\AppData\\Local\\Qu3nzo\\server', family: 'windows' }).install_dir).toBe('/mnt/c/Users/me/AppData/Local/Qu3nzo/server/minecraft');
    // A value typed by the user is kept as typed (trimmed).
    expect(resolveValues(mcDirect, { install_dir: ' /srv/mc ' }, local).install_dir).toBe('/srv/mc');
  });

  it('forces the system switch for a local container install only', () => {
    expect(resolveValues(mcDocker, { skip_system_install: 'false' }, local).skip_system_install).toBe('true');
    expect(resolveValues(mcDocker, {}, remote).skip_system_install).toBe('false');
    expect(resolveValues(mcDirect, {}, local).skip_system_install).toBe('false');
  });

  it('refuses PowerShell presets away from a Windows host', () => {
    const ps = presetById('mc-windows-direct')!;
    expect(renderScript(ps, filled, { target: local })).toEqual({ ok: false, error: 'Preset PowerShell uniquement supporté sur Windows host.' });
    const win = renderScript(ps, filled, { target: { kind: 'remote', basePath: '/', family: 'windows' } });
    expect(win.ok && win.script.startsWith("$ErrorActionPreference = 'Stop'")).toBe(true);
  });
});

describe('progress', () => {
  it('counts the [+] lines, 7 when none, and stays under 100 %', () => {
    expect(countStages('echo "[+] a"\necho x\necho "[+] b"')).toBe(2);
    expect(countStages('echo a\necho b')).toBe(7);
    expect(progressPercent(3, 7)).toBe(42);
    expect(progressPercent(7, 7)).toBe(99);
    expect(progressPercent(9, 7)).toBe(99);
  });
});

describe('resources and budgets', () => {
  it.each([
    [15, 16, 'danger'],
    [12, 16, 'warn'],
    [8, 16, 'fine'],
    [14.5, 16, 'danger'],
    [2, 4, 'fine'],
    [1, 1, 'danger'],
  ])('%d of %d is %s', (v, total, risk) => {
    expect(riskLevel(v, total)).toBe(risk);
  });

  it('reads sizes with 1000 or 1024 bases and memory limits', () => {
    expect(parseSize('1.5GiB')).toBe(1.5 * 1024 ** 3);
    expect(parseSize('512MB')).toBe(512e6);
    expect(parseSize('20kB')).toBe(20000);
    expect(parseSize('3T')).toBe(3e12);
    expect(parseSize('0B')).toBe(0);
    expect(parseSize('abc')).toBeNull();
    expect(parseMemoryGb('4G')).toBe(4);
    expect(parseMemoryGb('6144M')).toBe(6);
    expect(parseMemoryGb('256M')).toBe(0.5);
    expect(parseMemoryGb('')).toBe(4);
  });

  it('reads a container figure block (CPU divided by the cores)', () => {
    const r = parseResources('SCOPE=container\nNCPU=4\nHOST_MEM_TOTAL_KB=16384000\nCPU=50.00\nMEM_USED=1.5GiB\nMEM_LIMIT=4GiB\nMEM_PERC=37.5\nDATA_BYTES=2048\nDISK_TOTAL_KB=1000\nDISK_FREE_KB=500\n');
    expect(r).toMatchObject({ scope: 'container', cpuPercent: 12.5, memUsedBytes: 1.5 * 1024 ** 3, memLimitBytes: 4 * 1024 ** 3, diskUsedBytes: 2048, diskFreeBytes: 512000, hostMemTotalBytes: 16384000 * 1024 });
  });
});

describe('lifecycle scripts', () => {
  it('reads status words and renders with the saved values', () => {
    expect(parseStatus('running\n')).toBe('running');
    expect(parseStatus('installing')).toBe('installing');
    expect(parseStatus('stopped')).toBe('stopped');
    const state = { presetId: 'mc-docker', vars: { container_name: 'qzn-x', data_dir: '/srv/x' }, installedAt: 1 };
    expect(stateValues(mcDocker, state).port).toBe('25565');
    const s = lifecycleScript(mcDocker, state, 'uninstall', { protectedPaths: ["/home/o'neil/.local/share/Qu3nzo"] })!;
    expect(s.script.startsWith("QZN_PROTECTED_EXTRA='/home/o'\\''neil/.local/share/Qu3nzo'\n")).toBe(true);
    expect(s.script).toContain('$DOCKER rm -f "qzn-x"');
    expect(() => lifecycleScript(mcDocker, { ...state, vars: { container_name: 'x;reboot' } }, 'stop')).toThrow(/caractère interdit/);
  });

  it('keeps the app folders of a local install', () => {
    const access = { kind: 'local', basePath: '/home/me/.local/share/Qu3nzo/server/12' } as FileAccess;
    expect(protectedPathsOf(access)).toEqual(['/home/me/.local/share/Qu3nzo', '/home/me/.local/share/Qu3nzo/server', '/home/me/.local/share/Qu3nzo/server/12']);
    expect(parentDir('/a/b/')).toBe('/a');
    expect(parentDir('/a')).toBe('/');
  });
});

describe('the uninstall guard, run by bash', () => {
  let dir: string;
  beforeEach(() => {
    dir = mkdtempSync(join(tmpdir(), 'qzn-inst-'));
  });
  afterEach(() => rmSync(dir, { recursive: true, force: true }));

  const removeDir = (path: string, extra = '') =>
    execFileSync('bash', ['-c', `${REMOVE_DATA_DIR}\nqzn_remove_dir "$1"`, 'bash', path], { env: { ...process.env, QZN_PROTECTED_EXTRA: extra }, encoding: 'utf8' });

  it.each(['/opt', '/opt/', '/', '/etc', '/opt/../', ''])('keeps %j', (path) => {
    expect(removeDir(path)).toContain('[!] Chemin de données protégé, suppression annulée');
  });

  it('deletes a data folder, but not the app data folder itself', () => {
    const app = join(dir, 'Qu3nzo');
    const data = join(app, 'server', 'mc');
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, 'world.dat'), 'x');
    expect(removeDir(`${app}/`, `${app}\n${app}/server`)).toContain('protégé');
    expect(existsSync(app)).toBe(true);
    expect(removeDir(data, app)).toContain('Dossier supprimé');
    expect(existsSync(data)).toBe(false);
    expect(existsSync(app)).toBe(true);
  });
});

describe('install state', () => {
  beforeEach(() => localStorage.clear());
  it('is kept under qu3nzo:installState:{partyId}, patched and removed', () => {
    saveInstallState(7, { presetId: 'mc-docker', vars: { port: '25565' }, installedAt: 5 });
    expect(localStorage.getItem('qu3nzo:installState:7')).toContain('"presetId":"mc-docker"');
    expect(patchInstallVars(7, { memory_max: '6G' })?.vars).toEqual({ port: '25565', memory_max: '6G' });
    expect(loadInstallState(7)?.vars.memory_max).toBe('6G');
    removeInstallState(7);
    expect(loadInstallState(7)).toBeNull();
    localStorage.setItem('qu3nzo:installState:8', '{not json');
    expect(loadInstallState(8)).toBeNull();
    expect(patchInstallVars(8, { a: 'b' })).toBeNull();
  });
  it('keeps no password of the install', () => {
    const rust = presetById('rust-docker')!;
    const kept = storedVars(rust, { port: '28015', rcon_port: '28016', rcon_password: 's3cret', server_name: 'Chez Bob' });
    expect(kept).toEqual({ port: '28015', rcon_port: '28016', server_name: 'Chez Bob' });
  });
});
