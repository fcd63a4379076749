// Script pieces shared by the presets: the container lifecycle every
// container preset uses, the "screen" lifecycle of direct installs, and the
// data-folder guard of the uninstall scripts.

/** Folders an uninstall never deletes, whatever the install state says. */
export const PROTECTED_PATHS = ['/', '/root', '/home', '/opt', '/etc', '/var', '/usr', '/boot', '/bin', '/lib', '/lib64', '/sbin', '/tmp', '/mnt', '/media', '/srv', '/dev', '/proc', '/sys'];

/** Picks `docker`, or `sudo -n docker` when only root reaches the daemon. */
export const PICK_DOCKER = `DOCKER=docker
if ! docker info >/dev/null 2>&1 && command -v sudo >/dev/null 2>&1 && sudo -n docker info >/dev/null 2>&1; then DOCKER="sudo -n docker"; fi`;

/** Deletes the folder held in $1 unless it is empty, protected or one of the
 *  extra folders listed (one a line) in $QZN_PROTECTED_EXTRA. */
export const REMOVE_DATA_DIR = `qzn_remove_dir() {
  local d="$1" p protected=0
  if command -v realpath >/dev/null 2>&1; then d="$(realpath -m -- "$d" 2>/dev/null || printf '%s' "$d")"; fi
  while [ "\${#d}" -gt 1 ] && [ "\${d%/}" != "$d" ]; do d="\${d%/}"; done
  case "$d" in ""|${PROTECTED_PATHS.join('|')}) protected=1 ;; esac
  if [ -n "\${QZN_PROTECTED_EXTRA:-}" ]; then
    while IFS= read -r p; do
      while [ "\${#p}" -gt 1 ] && [ "\${p%/}" != "$p" ]; do p="\${p%/}"; done
      if [ -n "$p" ] && [ "$d" = "$p" ]; then protected=1; fi
    done <<< "$QZN_PROTECTED_EXTRA"
  fi
  if [ "$protected" = 1 ]; then echo "[!] Chemin de données protégé, suppression annulée : \${d:-$1}"; return 0; fi
  if [ -e "$d" ]; then
    rm -rf -- "$d" 2>/dev/null || { command -v sudo >/dev/null 2>&1 && sudo -n rm -rf -- "$d"; } || { echo "[!] Suppression impossible : $d"; return 1; }
  fi
  echo "Dossier supprimé : $d"
}`;

/** The lifecycle of every container preset (placeholders `container_name` and `data_dir`). */
export const DOCKER_LIFECYCLE = {
  persistence: 'docker' as const,
  detectInstalled: `${PICK_DOCKER}
$DOCKER inspect "{{container_name}}" >/dev/null 2>&1`,
  status: `${PICK_DOCKER}
S="$($DOCKER inspect -f '{{.State.Running}}' "{{container_name}}" 2>/dev/null || echo missing)"
if [ "$S" = true ]; then
  if $DOCKER logs --tail 25 "{{container_name}}" 2>&1 | grep -q 'Update state (0x'; then echo installing; else echo running; fi
else
  echo stopped
fi`,
  start: `${PICK_DOCKER}
$DOCKER start "{{container_name}}"`,
  stop: `${PICK_DOCKER}
$DOCKER stop -t 30 "{{container_name}}"`,
  restart: `${PICK_DOCKER}
$DOCKER restart -t 30 "{{container_name}}"`,
  uninstall: `${PICK_DOCKER}
${REMOVE_DATA_DIR}
$DOCKER rm -f "{{container_name}}" >/dev/null 2>&1 || true
if $DOCKER inspect "{{container_name}}" >/dev/null 2>&1; then echo "[!] Le conteneur {{container_name}} existe encore."; exit 1; fi
echo "Conteneur supprimé : {{container_name}}"
qzn_remove_dir "{{data_dir}}"`,
};

/** The lifecycle of a direct Linux install kept running in a `screen` session
 *  named by `screen_name`, started by `start.sh` in `install_dir`; `stopCommand`
 *  is what the server's console takes to stop cleanly. */
export function screenLifecycle(installedFile: string, stopCommand: string) {
  const running = `screen -ls 2>/dev/null | grep -q "[.]{{screen_name}}[[:space:]]"`;
  return {
    persistence: 'screen' as const,
    detectInstalled: `test -f "{{install_dir}}/${installedFile}" && test -x "{{install_dir}}/start.sh"`,
    status: `if ${running}; then echo running; else echo stopped; fi`,
    start: `if ${running}; then echo "Déjà démarré."; exit 0; fi
cd "{{install_dir}}" && screen -dmS "{{screen_name}}" ./start.sh && sleep 1 && ${running}`,
    stop: `if ! ${running}; then echo "Déjà arrêté."; exit 0; fi
screen -S "{{screen_name}}" -p 0 -X stuff "${stopCommand}$(printf '\\r')"
for i in $(seq 1 30); do ${running} || exit 0; sleep 1; done
screen -S "{{screen_name}}" -X quit`,
    uninstall: `${REMOVE_DATA_DIR}
screen -S "{{screen_name}}" -X quit >/dev/null 2>&1 || true
qzn_remove_dir "{{install_dir}}"`,
  };
}

/** The lifecycle of a direct Windows install run by PowerShell (process found by its folder). */
export function windowsLifecycle(installedFile: string, startCommand: string) {
  const proc = `Get-CimInstance Win32_Process | Where-Object { $_.CommandLine -like "*{{install_dir}}*" -and $_.Name -ne 'powershell.exe' }`;
  return {
    persistence: 'screen' as const,
    detectInstalled: `if (Test-Path -LiteralPath "{{install_dir}}\\${installedFile}") { exit 0 } else { exit 1 }`,
    status: `if (${proc}) { 'running' } else { 'stopped' }`,
    start: `Set-Location -LiteralPath "{{install_dir}}"; ${startCommand}`,
    stop: `${proc} | ForEach-Object { Stop-Process -Id $_.ProcessId -Force }`,
    uninstall: `${proc} | ForEach-Object { Stop-Process -Id $_.ProcessId -Force }
$d = "{{install_dir}}".TrimEnd('\\')
if ($d.Length -lt 4 -or $d -match '^[A-Za-z]:$' -or $d -match '\\\\(Windows|Program Files|Program Files \\(x86\\)|Users)$') { Write-Output "[!] Chemin de données protégé, suppression annulée : $d"; exit 0 }
if (Test-Path -LiteralPath $d) { Remove-Item -LiteralPath $d -Recurse -Force }
Write-Output "Dossier supprimé : $d"`,
  };
}
