// Turning a preset into the script that runs: values (entered or default,
// trimmed) are checked for shell characters, placeholders are replaced, and
// bash scripts get the preamble (strict mode, package manager, privileges).
import { tr } from '../../shell/i18n/tr';
import { shellQuote } from '../tools/gameText';
import { presetText } from './presetText';
import type { Preset, PresetVar } from './types';

export const FORBIDDEN_CHARS = /[`$;&|<>\n\r]/;
const FORBIDDEN_LIST = '` $ ; & | < > et les retours à la ligne';
const PLACEHOLDER = /\{\{\s*([A-Za-z_][A-Za-z0-9_]*)\s*\}\}/g;

export const POWERSHELL_ONLY_WINDOWS = 'Preset PowerShell uniquement supporté sur Windows host.';

export type HostFamily = 'linux' | 'windows' | 'macos' | 'unknown';

/** Where a preset is installed: a remote machine over SSH (defaults under /opt/
 *  move under the SFTP base), or this PC (under the app's server folder). */
export type InstallTarget =
  | { kind: 'remote'; basePath: string; family: HostFamily }
  | { kind: 'local'; serverRoot: string; family: HostFamily };

export interface RenderOptions {
  target: InstallTarget;
}

export type Rendered = { ok: true; script: string; shell: 'bash' | 'powershell' } | { ok: false; error: string };

export const isPowerShell = (p: Preset) => p.shell === 'powershell';
const isBool = (v: PresetVar) => v.type === 'boolean';

/** A Windows drive path as WSL reaches it (C:\Users\x → /mnt/c/Users/x). */
export function wslPath(path: string): string {
  const m = /^([A-Za-z]):[\\/]?(.*)$/.exec(path);
  if (!m) return path.replace(/\\/g, '/');
  const rest = m[2].replace(/\\/g, '/');
  return `/mnt/${m[1].toLowerCase()}${rest ? `/${rest}` : ''}`;
}

const joinUnder = (base: string, rest: string) => (base === '/' || base === '' ? `/${rest}` : `${base.replace(/[\\/]+$/, '')}/${rest}`);

/** A variable's default for this target: /opt/… moves under the SFTP base
 *  (remote) or the app's server folder (local); a local container install
 *  skips the system phase (Docker is already there). */
export function defaultFor(preset: Preset, v: PresetVar, target: InstallTarget): string {
  if (v.name === 'skip_system_install' && target.kind === 'local' && preset.method === 'docker') return 'true';
  const d = v.default;
  if (!d.startsWith('/opt/')) return d;
  const rest = d.slice('/opt/'.length);
  if (target.kind === 'remote') return joinUnder(target.basePath || '/', rest);
  const root = !isPowerShell(preset) && target.family === 'windows' ? wslPath(target.serverRoot) : target.serverRoot;
  return joinUnder(root, rest);
}

/** Every variable's value: the entered one or the default, trimmed. */
export function resolveValues(preset: Preset, entered: Record<string, string>, target: InstallTarget): Record<string, string> {
  const out: Record<string, string> = {};
  for (const v of preset.vars) {
    const raw = entered[v.name];
    let value = (raw === undefined || raw === null ? defaultFor(preset, v, target) : String(raw)).trim();
    if (isBool(v)) value = value === 'true' ? 'true' : 'false';
    out[v.name] = value;
  }
  if (target.kind === 'local' && preset.method === 'docker') out.skip_system_install = 'true';
  return out;
}

/** The first value holding a shell character, as the message shown in place of the script. */
export function checkValues(preset: Preset, values: Record<string, string>): string | null {
  for (const v of preset.vars) {
    if (v.name === 'skip_system_install') continue;
    if (FORBIDDEN_CHARS.test(values[v.name] ?? '')) return tr('srvInstall.forbidden', '« {{label}} » contient un caractère interdit ({{chars}}).', { label: presetText(v.label), chars: tr('srvInstall.forbiddenList', FORBIDDEN_LIST) });
  }
  return null;
}

/** Replaces every {{name}} a value exists for; other braces (docker formats) stay. */
export function fillPlaceholders(template: string, values: Record<string, string>): string {
  return template.replace(PLACEHOLDER, (whole, name: string) => (Object.prototype.hasOwnProperty.call(values, name) ? values[name] : whole));
}

/** The generic package names of the scripts, per package manager. */
const PACKAGE_MAP = `pkg_name() {
  case "$PKG:$1" in
    apt-get:java21) echo openjdk-21-jre-headless ;;
    dnf:java21|yum:java21|zypper:java21) echo java-21-openjdk-headless ;;
    pacman:java21) echo jre21-openjdk-headless ;;
    apk:java21) echo openjdk21-jre-headless ;;
    apt-get:lib32gcc) echo lib32gcc-s1 ;;
    dnf:lib32gcc|yum:lib32gcc) echo glibc.i686 libstdc++.i686 ;;
    pacman:lib32gcc) echo lib32-gcc-libs ;;
    apk:lib32gcc) echo libgcc ;;
    zypper:lib32gcc) echo libgcc_s1-32bit ;;
    apt-get:software-properties) echo software-properties-common ;;
    dnf:software-properties|yum:software-properties) echo dnf-plugins-core ;;
    *:software-properties) ;;
    apt-get:docker) echo docker.io ;;
    dnf:docker|yum:docker) echo moby-engine ;;
    *) echo "$1" ;;
  esac
}`;

/** The bash preamble: strict mode, the package manager and the privilege check
 *  (root, else passwordless sudo, else the three ways forward and exit 13). */
export function bashPreamble(skipSystemInstall: boolean, rootBlock: string): string {
  return `set -euo pipefail
SKIP_SYSTEM_INSTALL=${skipSystemInstall ? 'true' : 'false'}
SUDO=""
PKG=""
for m in apt-get dnf yum pacman apk zypper; do
  if command -v "$m" >/dev/null 2>&1; then PKG="$m"; break; fi
done
${PACKAGE_MAP}
if [ "$SKIP_SYSTEM_INSTALL" != true ]; then
  if [ "$(id -u)" = 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
    SUDO="sudo -n"
  else
    echo "[!] Droits root requis pour préparer le système (paquets, dossiers, services)."
    echo "Trois façons de continuer :"
    echo "  1. Reconfigure la connexion SSH avec le compte root."
    echo "  2. Donne à ce compte sudo sans mot de passe (NOPASSWD)."
    echo "  3. Lance le bloc root ci-dessous en administrateur, puis coche « Système déjà préparé » et relance."
    echo "----- bloc root -----"
    cat <<'QZN_ROOT_BLOCK'
${rootBlock}
QZN_ROOT_BLOCK
    echo "---------------------"
    exit 13
  fi
fi
pkg_install() {
  [ "$SKIP_SYSTEM_INSTALL" = true ] && return 0
  [ -n "$PKG" ] || { echo "[!] Aucun gestionnaire de paquets connu (apt-get, dnf, yum, pacman, apk, zypper)."; return 1; }
  local names=() p
  for p in "$@"; do names+=($(pkg_name "$p")); done
  [ "\${#names[@]}" -gt 0 ] || return 0
  case "$PKG" in
    apt-get) $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -y && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "\${names[@]}" ;;
    dnf|yum) $SUDO "$PKG" install -y "\${names[@]}" ;;
    pacman) $SUDO pacman -Sy --noconfirm --needed "\${names[@]}" ;;
    apk) $SUDO apk add --no-cache "\${names[@]}" ;;
    zypper) $SUDO zypper --non-interactive install "\${names[@]}" ;;
  esac
}
`;
}

export const POWERSHELL_PREAMBLE = (skip: boolean) => `$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$OutputEncoding = [System.Text.Encoding]::UTF8
$SkipSystemInstall = $${skip ? 'true' : 'false'}
`;

/** The install script of a preset for these values, or the reason it cannot run. */
export function renderScript(preset: Preset, entered: Record<string, string>, opts: RenderOptions): Rendered {
  if (isPowerShell(preset) && opts.target.family !== 'windows') return { ok: false, error: tr('srvInstall.powershellOnly', POWERSHELL_ONLY_WINDOWS) };
  const values = resolveValues(preset, entered, opts.target);
  const bad = checkValues(preset, values);
  if (bad) return { ok: false, error: bad };
  const skip = values.skip_system_install === 'true';
  const body = fillPlaceholders(preset.scriptTemplate, values);
  if (isPowerShell(preset)) return { ok: true, shell: 'powershell', script: POWERSHELL_PREAMBLE(skip) + body };
  return { ok: true, shell: 'bash', script: bashPreamble(skip, fillPlaceholders(preset.manualRootSetup, values)) + body };
}

/** The rendered root block alone (shown next to a refused privilege check). */
export function renderRootBlock(preset: Preset, values: Record<string, string>): string {
  return fillPlaceholders(preset.manualRootSetup, values);
}

/** Stages of a script: its lines holding the [+] marker, 7 when none does. */
export function countStages(script: string): number {
  const n = script.split('\n').filter((l) => l.includes('[+]')).length;
  return n > 0 ? n : 7;
}

/** Whether an output line closes a stage. */
export const isStageLine = (line: string) => line.startsWith('[+]');

/** Progress shown while installing: done ÷ total, never 100 before the end. */
export function progressPercent(done: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(99, Math.floor((done / total) * 100));
}

/** A PowerShell string literal. */
export const psQuote = (s: string) => `'${s.replace(/'/g, "''")}'`;

/** The PowerShell script that runs a preset's container with Docker Desktop on a Windows host. */
export function renderWinDocker(preset: Preset, entered: Record<string, string>, target: InstallTarget): Rendered {
  if (!preset.winDocker) return { ok: false, error: tr('srvInstall.noWinDocker', 'Pas de variante Docker Desktop pour {{preset}}.', { preset: preset.label }) };
  const values = resolveValues(preset, entered, target);
  const bad = checkValues(preset, values);
  if (bad) return { ok: false, error: bad };
  const name = values.container_name ?? '';
  const args = preset.winDocker.runArgs.map((a) => (a.startsWith('-') ? a : psQuote(fillPlaceholders(a, values)))).join(' ');
  const script = `${POWERSHELL_PREAMBLE(true)}$ErrorActionPreference = 'Continue'
Write-Output "[+] Remplacement d'un ancien conteneur"
docker rm -f ${psQuote(name)} 2>$null | Out-Null
Write-Output "[+] Lancement du conteneur"
docker run -d --name ${psQuote(name)} --restart unless-stopped ${args} ${psQuote(preset.winDocker.image)}
if ($LASTEXITCODE -ne 0) { exit $LASTEXITCODE }
Write-Output "[+] Serveur lancé"`;
  return { ok: true, shell: 'powershell', script };
}

/** The lifecycle of a container run with Docker Desktop (placeholders filled). */
export function winDockerLifecycle(name: string, dataDir: string) {
  const n = psQuote(name);
  return {
    persistence: 'docker' as const,
    detectInstalled: `docker inspect ${n} *> $null; exit $LASTEXITCODE`,
    status: `$r = docker inspect -f '{{.State.Running}}' ${n} 2>$null
if ($r -ne 'true') { 'stopped' } elseif ((docker logs --tail 25 ${n} 2>&1 | Out-String) -match 'Update state \\(0x') { 'installing' } else { 'running' }`,
    start: `docker start ${n}`,
    stop: `docker stop -t 30 ${n}`,
    restart: `docker restart -t 30 ${n}`,
    uninstall: `docker rm -f ${n} 2>$null | Out-Null
$d = ${psQuote(dataDir)}.TrimEnd('\\')
if ($d.Length -lt 4 -or $d -match '^[A-Za-z]:$' -or $d -match '\\\\(Windows|Program Files|Program Files \\(x86\\)|Users)$') { Write-Output "[!] Chemin de données protégé, suppression annulée : $d"; exit 0 }
if (Test-Path -LiteralPath $d) { Remove-Item -LiteralPath $d -Recurse -Force }`,
  };
}

/** The command line that runs a rendered script through a shell: bash in any
 *  login shell, PowerShell as an encoded command (no quoting to get wrong). */
export function commandLine(script: string, shell: 'bash' | 'powershell'): string {
  if (shell === 'bash') return `bash -c ${shellQuote(script)}`;
  const bytes = new Uint8Array(script.length * 2);
  for (let i = 0; i < script.length; i++) {
    const c = script.charCodeAt(i);
    bytes[i * 2] = c & 0xff;
    bytes[i * 2 + 1] = c >> 8;
  }
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return `powershell -NoProfile -NonInteractive -EncodedCommand ${btoa(bin)}`;
}
