// The installed-server panel's reasoning: what the server's own files (or the
// install values) say of its ports and console, the console configuration it
// implies, the values of an imported install, and the detection diagnostic.
import { tr } from '../../shell/i18n/tr';
import { checkValues, resolveValues, type InstallTarget } from '../install/render';
import type { InstallState, Preset, ScriptOutcome } from '../install/types';
import { guessGame, type RconGame } from '../rcon/games';
import type { PartyRconConfig } from '../tools/types';

/** `key=value` lines of a Java properties file (comments and blanks skipped). */
export function parseProperties(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith('#') || line.startsWith('!')) continue;
    const m = /^([^=:\s]+)\s*[=:]\s*(.*)$/.exec(line);
    if (m) out.set(m[1], m[2].trim());
  }
  return out;
}

export interface ServerInfo {
  /** "server.properties" when read from the server's file, else "install". */
  source: 'server.properties' | 'install';
  gamePort: number | null;
  rconPort: number | null;
  rconPassword: string | null;
  /** Shown for games that update themselves through SteamCMD. */
  updates: string | null;
}

const port = (v: string | undefined | null): number | null => {
  const n = v && /^\d+$/.test(v.trim()) ? Number(v.trim()) : NaN;
  return Number.isInteger(n) && n > 0 && n < 65536 ? n : null;
};
const textOrNull = (v: string | undefined | null) => (v && v.trim() ? v.trim() : null);

/** The install values: the game port (`port` or `server_port`), the console port and password. */
export function infoFromInstall(preset: Preset, state: InstallState): ServerInfo {
  const v = state.vars;
  return {
    source: 'install',
    gamePort: port(v.port) ?? port(v.server_port) ?? port(preset.vars.find((x) => x.name === 'port' || x.name === 'server_port')?.default),
    rconPort: port(v.rcon_port) ?? port(preset.vars.find((x) => x.name === 'rcon_port')?.default),
    rconPassword: textOrNull(v.rcon_password),
    updates: preset.game === 'minecraft' ? null : 'SteamCMD (auto-update)',
  };
}

/** Minecraft's server.properties over the install values; RCON only when enabled there. */
export function infoFromProperties(text: string, fallback: ServerInfo): ServerInfo {
  const p = parseProperties(text);
  const rconOff = p.get('enable-rcon') === 'false';
  return {
    source: 'server.properties',
    gamePort: port(p.get('server-port')) ?? fallback.gamePort,
    rconPort: rconOff ? null : port(p.get('rcon.port')) ?? fallback.rconPort,
    rconPassword: rconOff ? null : textOrNull(p.get('rcon.password')) ?? fallback.rconPassword,
    updates: null,
  };
}

/** Where Minecraft's server.properties may be: the install folder, then the data folder. */
export function propertiesPaths(state: InstallState): string[] {
  return [state.vars.install_dir, state.vars.data_dir]
    .filter((d): d is string => !!d && d.trim() !== '')
    .map((d) => `${d.trim().replace(/[\\/]+$/, '')}/server.properties`);
}

const SOURCE_GAMES = new Set(['css', 'gmod', 'left-4-dead-2', 'team-fortress-2']);

/** The console game of a preset's game key. */
export function rconGameOf(gameKey: string): RconGame {
  if (SOURCE_GAMES.has(gameKey)) return 'source';
  if (gameKey === 'cs2' || gameKey === 'minecraft' || gameKey === 'rust' || gameKey === 'palworld' || gameKey === 'etlegacy') return gameKey;
  const g = guessGame(gameKey);
  return g === 'cs2' ? 'other' : g;
}

export interface RconTarget { game: RconGame; host: string; port: number; password: string }

/** The console configuration an installed server implies, or null when its
 *  port or password is unknown or no host can be named. */
export function rconTargetOf(preset: Preset, info: ServerInfo, local: boolean, sftpHost: string | null): RconTarget | null {
  const host = local ? '127.0.0.1' : (sftpHost ?? '').trim();
  if (!info.rconPort || !info.rconPassword || !host) return null;
  return { game: rconGameOf(preset.game), host, port: info.rconPort, password: info.rconPassword };
}

/** A saved configuration already pointing there (with a password) needs no write. */
export const rconMatches = (c: PartyRconConfig | null, t: RconTarget) => !!c && c.hasPassword && c.host === t.host && c.port === t.port && c.game === t.game;

export interface ImportInput {
  /** Container presets: the data folder and the container's name. */
  dataDir?: string;
  containerName?: string;
  /** Direct presets: the install folder. */
  installDir?: string;
}

/** The state of an imported install: the preset's values for this target,
 *  with the folders and name the user gave. The console password is not
 *  kept here: it goes to the console configuration. */
export function importedState(preset: Preset, input: ImportInput, target: InstallTarget, now: number): InstallState | { error: string } {
  const vars = resolveValues(preset, {}, target);
  delete vars.rcon_password;
  if (preset.method === 'docker') {
    const dataDir = (input.dataDir ?? '').trim();
    const name = (input.containerName ?? '').trim();
    if (!dataDir) return { error: tr('srvInstall.importDataDir', 'Dossier de données requis.') };
    if (!/^[A-Za-z0-9][A-Za-z0-9_.-]*$/.test(name)) return { error: tr('srvInstall.importContainer', 'Nom de conteneur invalide (lettres, chiffres, _ . -).') };
    vars.data_dir = dataDir;
    vars.container_name = name;
  } else {
    const dir = (input.installDir ?? '').trim();
    if (!dir) return { error: tr('srvInstall.importInstallDir', "Dossier d'install requis.") };
    vars.install_dir = dir;
  }
  const bad = checkValues(preset, vars);
  if (bad) return { error: bad };
  return { presetId: preset.id, vars, installedAt: now };
}

/** The variable an "import an existing install" of an inconsistent state updates. */
export const pathVarOf = (preset: Preset): 'data_dir' | 'install_dir' => (preset.method === 'docker' ? 'data_dir' : 'install_dir');

export interface Diagnostic { command: string; exit: string; stdout: string; stderr: string }

export function diagnosticOf(command: string, out: ScriptOutcome): Diagnostic {
  return { command, exit: out.exitCode === null ? '—' : String(out.exitCode), stdout: out.stdout.slice(0, 500), stderr: out.stderr.slice(0, 500) };
}
