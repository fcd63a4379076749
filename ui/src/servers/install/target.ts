// Where the panel installs: the remote machine of a public server (over SSH)
// or this PC for a local server, what that system is, and the folders an
// uninstall must keep.
import { tr } from '../../shell/i18n/tr';
import { serverToolsApi } from '../tools/api';
import type { FileAccess } from '../tools/types';
import type { HostFamily, InstallTarget } from './render';
import { parseKeyValues } from './resources';
import type { SystemInfo } from './types';

/** A folder's parent, as the same machine writes it. */
export function parentDir(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const i = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  if (i < 0) return trimmed;
  if (i === 0) return trimmed[0];
  return trimmed.slice(0, i);
}

/** This PC's family, from the page's platform. */
export function browserFamily(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform || navigator.userAgent): HostFamily {
  if (/win/i.test(platform)) return 'windows';
  if (/mac|darwin/i.test(platform)) return 'macos';
  if (/linux|x11|unix|bsd/i.test(platform)) return 'linux';
  return 'unknown';
}

const LOCAL_PROBE = `echo "UNAME=$(uname -srm 2>/dev/null)"
echo "ARCH=$(uname -m 2>/dev/null)"
if [ -r /etc/os-release ]; then echo "DISTRO=$(. /etc/os-release && echo "\${PRETTY_NAME:-$ID}")"; fi
if docker --version >/dev/null 2>&1; then echo DOCKER=yes; else echo DOCKER=no; fi`;

/** The target system: `party_ssh_detect_os` for a remote machine; this PC from
 *  the page's platform and a short probe (docker --version) in its shell. */
export async function detectSystem(access: FileAccess, partyId: number): Promise<SystemInfo> {
  if (access.kind === 'sftp') {
    const r = await serverToolsApi.sshDetectOs(partyId);
    const family = (['linux', 'windows', 'macos'] as const).find((f) => f === r.family) ?? 'unknown';
    return { family, distro: r.distro, arch: r.arch, hasDocker: r.hasDocker, uname: r.uname };
  }
  const family = browserFamily();
  const r = await access.exec(LOCAL_PROBE, 20);
  const kv = parseKeyValues(r.stdout);
  return { family: family === 'unknown' ? 'linux' : family, distro: kv.DISTRO || null, arch: kv.ARCH || null, hasDocker: kv.DOCKER === 'yes', uname: kv.UNAME ?? '' };
}

/** The install target of an access: remote defaults move under the SFTP base,
 *  local ones under the app's server folder (the parent of the party's folder). */
export function targetOf(access: FileAccess, system: SystemInfo | null): InstallTarget {
  const family = system?.family ?? 'linux';
  if (access.kind === 'sftp') return { kind: 'remote', basePath: access.basePath || '/', family };
  return { kind: 'local', serverRoot: parentDir(access.basePath), family };
}

/** Folders an uninstall keeps besides the system ones: for this PC the app's
 *  data folder, its server folder and the party's folder; remotely the SFTP base. */
export function protectedPathsOf(access: FileAccess): string[] {
  if (access.kind === 'sftp') return access.basePath && access.basePath !== '/' ? [access.basePath] : [];
  const serverRoot = parentDir(access.basePath);
  return [parentDir(serverRoot), serverRoot, access.basePath];
}

/** How the target is named in the confirmation and the steps. */
export function targetLabel(access: FileAccess, system: SystemInfo | null): string {
  const os = system ? [system.distro || system.family, system.arch].filter(Boolean).join(' ') : '';
  if (access.kind === 'local') return os ? tr('srvInstall.thisPcOs', 'ce PC ({{os}})', { os }) : tr('srvInstall.thisPc', 'ce PC');
  return os ? tr('srvInstall.remoteOs', 'la machine distante ({{os}})', { os }) : tr('srvInstall.remote', 'la machine distante');
}
