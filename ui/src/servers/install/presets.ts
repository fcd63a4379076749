// The catalogue of install presets: 29 ways to install a game server on the
// party's remote machine or on the host's own PC, each with its variables,
// install script (stage lines print the [+] marker) and lifecycle.
import { DOCKER_LIFECYCLE, PICK_DOCKER, screenLifecycle, windowsLifecycle } from './scripts';
import type { Preset, PresetVar, VarOption } from './types';

// ---- shared variables ----------------------------------------------------------------

/** Every preset ends with it: skip the privileged phase after running the root block by hand. */
export const SKIP_SYSTEM_INSTALL: PresetVar = {
  name: 'skip_system_install',
  label: 'Système déjà préparé',
  type: 'boolean',
  default: 'false',
  description: "Coche après avoir lancé le bloc root à la main : la phase système (paquets, droits) est sautée.",
};

const text = (name: string, label: string, def: string, description?: string): PresetVar => ({ name, label, type: 'text', default: def, ...(description ? { description } : {}) });
const port = (name: string, label: string, def: number): PresetVar => ({ name, label, type: 'port', default: String(def) });
const num = (name: string, label: string, def: number): PresetVar => ({ name, label, type: 'number', default: String(def) });
const secret = (name: string, label: string): PresetVar => ({ name, label, type: 'text', default: '', secret: true, description: 'Obligatoire : aucun mot de passe par défaut.' });
const memory = (def = '4G'): PresetVar => ({ name: 'memory_max', label: 'Mémoire max', type: 'memory', default: def, description: 'Limite de RAM du serveur (ex : 4G, 6144M).' });
const select = (name: string, label: string, def: string, values: string[], labels?: Record<string, string>): PresetVar => ({
  name,
  label,
  type: 'select',
  default: def,
  options: values.map((value): VarOption => ({ value, label: labels?.[value] ?? value })),
});

const MC_FLAVORS = ['vanilla', 'paper', 'purpur', 'fabric', 'quilt', 'forge', 'neoforge', 'mohist'];
const MC_TYPES = ['VANILLA', 'PAPER', 'PURPUR', 'BUKKIT', 'SPIGOT', 'FABRIC', 'QUILT', 'FORGE', 'NEOFORGE', 'MOHIST', 'KETTING', 'FOLIA', 'PUFFERFISH'];
const CS_MODES = ['competitive', 'casual', 'wingman', 'deathmatch', 'armsrace', 'custom'];

// ---- container presets ---------------------------------------------------------------

interface PublishedPort {
  /** The variable holding the host port. */
  name: string;
  label: string;
  def: number;
  /** The port inside the container (the default host port when omitted). */
  inner?: number;
  proto: 'tcp' | 'udp' | 'both';
}

interface ContainerSpec {
  id: string;
  game: string;
  label: string;
  image: string;
  description: string;
  notes?: string[];
  ports: PublishedPort[];
  /** Variables of the game (names, passwords, options), in the form's order. */
  vars?: PresetVar[];
  /** `NAME=value` pairs passed to the container; values may hold placeholders. */
  env?: string[];
  /** Where the data folder is mounted inside the container. */
  volume: string;
  memory?: string;
  /** Also runs with Docker Desktop on a Windows host. */
  windows?: boolean;
}

const publishArgs = (p: PublishedPort): string[] => {
  const inner = p.inner ?? p.def;
  const protos = p.proto === 'both' ? ['tcp', 'udp'] : [p.proto];
  return protos.flatMap((proto) => ['-p', `{{${p.name}}}:${inner}/${proto}`]);
};

function containerPreset(c: ContainerSpec): Preset {
  const slug = c.id.replace(/-docker$/, '');
  const runArgs = [
    '--memory', '{{memory_max}}', '--memory-swap', '{{memory_max}}',
    ...c.ports.flatMap(publishArgs),
    ...(c.env ?? []).flatMap((e) => ['-e', e]),
  ];
  const quoted = runArgs.map((a) => (a.startsWith('-') ? a : `"${a}"`)).join(' ');
  const scriptTemplate = `echo "[+] Vérification de Docker"
if ! command -v docker >/dev/null 2>&1; then
  if [ "$SKIP_SYSTEM_INSTALL" = true ]; then echo "[!] Docker introuvable sur cette machine."; exit 1; fi
  pkg_install docker
  $SUDO systemctl enable --now docker >/dev/null 2>&1 || $SUDO service docker start >/dev/null 2>&1 || true
fi
${PICK_DOCKER}
if ! $DOCKER info >/dev/null 2>&1; then echo "[!] Démon Docker injoignable (service arrêté ou droits manquants)."; exit 1; fi
echo "[+] Dossier de données {{data_dir}}"
mkdir -p "{{data_dir}}" 2>/dev/null || $SUDO mkdir -p "{{data_dir}}"
echo "[+] Image ${c.image}"
$DOCKER image inspect "${c.image}" >/dev/null 2>&1 || $DOCKER pull "${c.image}"
echo "[+] Remplacement d'un ancien conteneur {{container_name}}"
$DOCKER rm -f "{{container_name}}" >/dev/null 2>&1 || true
echo "[+] Lancement du conteneur {{container_name}}"
$DOCKER run -d --name "{{container_name}}" --restart unless-stopped ${quoted} -v "{{data_dir}}:${c.volume}" "${c.image}" >/dev/null
echo "[+] Vérification du démarrage"
sleep 2
if [ "$($DOCKER inspect -f '{{.State.Running}}' "{{container_name}}" 2>/dev/null)" != true ]; then
  echo "[!] Le conteneur ne tourne pas :"; $DOCKER logs --tail 20 "{{container_name}}" 2>&1 || true; exit 1
fi
echo "[+] Serveur lancé : conteneur {{container_name}}, données dans {{data_dir}}"`;
  return {
    id: c.id,
    game: c.game,
    os: 'linux',
    method: 'docker',
    label: `${c.label} · Docker (${c.image})`,
    description: c.description,
    notes: [
      'Le conteneur redémarre avec la machine (--restart unless-stopped).',
      'La première mise en route peut télécharger le jeu : compte plusieurs minutes.',
      ...(c.notes ?? []),
    ],
    requires: { docker: true },
    shell: 'bash',
    vars: [
      text('container_name', 'Nom du conteneur', `qzn-${slug}`),
      text('data_dir', 'Dossier de données', `/opt/qu3nzo/${slug}`),
      ...c.ports.map((p) => port(p.name, p.label, p.def)),
      ...(c.vars ?? []),
      memory(c.memory),
      SKIP_SYSTEM_INSTALL,
    ],
    manualRootSetup: `# Docker installé et démarré, ton compte dans le groupe docker, le dossier de données à toi
command -v docker >/dev/null || (apt-get install -y docker.io || dnf install -y docker || pacman -S --noconfirm docker)
systemctl enable --now docker
usermod -aG docker "$SUDO_USER"
mkdir -p "{{data_dir}}" && chown "$SUDO_USER" "{{data_dir}}"`,
    scriptTemplate,
    lifecycle: DOCKER_LIFECYCLE,
    ...(c.windows ? { winDocker: { image: c.image, runArgs: [...runArgs, '-v', `{{data_dir}}:${c.volume}`] } } : {}),
  };
}

// ---- direct installs -----------------------------------------------------------------

const MC_DIRECT_VARS: PresetVar[] = [
  text('install_dir', "Dossier d'install", '/opt/minecraft'),
  text('screen_name', 'Session screen', 'qzn-minecraft'),
  text('server_name', 'Nom du serveur (MOTD)', 'Serveur Qu3nzo'),
  select('flavor', 'Saveur', 'paper', MC_FLAVORS),
  { name: 'mc_version', label: 'Version Minecraft', type: 'select', default: '1.21.1', dynamic: { loader: 'mc-versions-by-flavor', deps: ['flavor'] }, allowFreeText: true },
  port('server_port', 'Port du serveur', 25565),
  port('rcon_port', 'Port RCON', 25575),
  secret('rcon_password', 'Mot de passe RCON'),
  num('max_players', 'Joueurs max', 20),
  memory(),
];

const mcLinuxDirect: Preset = {
  id: 'mc-linux-direct',
  game: 'minecraft',
  os: 'linux',
  method: 'direct',
  label: 'Minecraft · Linux direct (multi-distro)',
  description: 'Java 21 et le serveur de la saveur choisie, lancé dans une session screen.',
  notes: ['Installe Java 21, curl, jq et screen avec le gestionnaire de paquets de la distribution.', "Vanilla, Paper, Purpur et Fabric s'installent seuls ; les autres saveurs demandent leur installeur."],
  shell: 'bash',
  vars: [...MC_DIRECT_VARS, SKIP_SYSTEM_INSTALL],
  manualRootSetup: `apt-get install -y openjdk-21-jre-headless curl jq screen || dnf install -y java-21-openjdk-headless curl jq screen
mkdir -p "{{install_dir}}" && chown "$SUDO_USER" "{{install_dir}}"`,
  scriptTemplate: `echo "[+] Paquets système"
pkg_install java21 curl jq screen
echo "[+] Dossier {{install_dir}}"
mkdir -p "{{install_dir}}" 2>/dev/null || { $SUDO mkdir -p "{{install_dir}}" && $SUDO chown "$(id -u)" "{{install_dir}}"; }
cd "{{install_dir}}"
echo "[+] Téléchargement du serveur {{flavor}} {{mc_version}}"
V="{{mc_version}}"
case "{{flavor}}" in
  vanilla)
    [ "$V" = LATEST ] && V="$(curl -fsSL https://piston-meta.mojang.com/mc/game/version_manifest_v2.json | jq -r .latest.release)"
    URL="$(curl -fsSL https://piston-meta.mojang.com/mc/game/version_manifest_v2.json | jq -r --arg v "$V" '.versions[] | select(.id==$v) | .url')"
    curl -fsSL -o server.jar "$(curl -fsSL "$URL" | jq -r .downloads.server.url)" ;;
  paper)
    B="$(curl -fsSL "https://api.papermc.io/v2/projects/paper/versions/$V/builds" | jq -r '.builds[-1].build')"
    curl -fsSL -o server.jar "https://api.papermc.io/v2/projects/paper/versions/$V/builds/$B/downloads/paper-$V-$B.jar" ;;
  purpur) curl -fsSL -o server.jar "https://api.purpurmc.org/v2/purpur/$V/latest/download" ;;
  fabric)
    L="$(curl -fsSL https://meta.fabricmc.net/v2/versions/loader | jq -r '.[0].version')"
    I="$(curl -fsSL https://meta.fabricmc.net/v2/versions/installer | jq -r '.[0].version')"
    curl -fsSL -o server.jar "https://meta.fabricmc.net/v2/versions/loader/$V/$L/$I/server/jar" ;;
  *) echo "[!] La saveur {{flavor}} s'installe avec son propre installeur : dépose son serveur dans {{install_dir}} sous le nom server.jar."; exit 1 ;;
esac
echo "[+] EULA et server.properties"
echo "eula=true" > eula.txt
cat > server.properties <<'PROPS'
server-port={{server_port}}
enable-rcon=true
rcon.port={{rcon_port}}
rcon.password={{rcon_password}}
max-players={{max_players}}
motd={{server_name}}
PROPS
echo "[+] Script de lancement"
printf '#!/bin/sh\\nexec java -Xms1G -Xmx%s -jar server.jar nogui\\n' "{{memory_max}}" > start.sh
chmod +x start.sh
echo "[+] Démarrage dans screen ({{screen_name}})"
screen -S "{{screen_name}}" -X quit >/dev/null 2>&1 || true
screen -dmS "{{screen_name}}" ./start.sh
echo "[+] Serveur lancé dans {{install_dir}}"`,
  lifecycle: screenLifecycle('server.jar', 'stop'),
};

const mcWindowsDirect: Preset = {
  id: 'mc-windows-direct',
  game: 'minecraft',
  os: 'windows',
  method: 'direct',
  label: 'Minecraft · Windows direct (PowerShell)',
  description: 'Java 21 (winget) et le serveur Paper ou Vanilla, lancé en arrière-plan.',
  notes: ['Nécessite PowerShell 5 ou plus et winget pour Java.'],
  shell: 'powershell',
  vars: [...MC_DIRECT_VARS.filter((v) => v.name !== 'screen_name').map((v) => (v.name === 'install_dir' ? { ...v, default: 'C:\\Qu3nzo\\minecraft' } : v)), SKIP_SYSTEM_INSTALL],
  manualRootSetup: 'winget install -e --id EclipseAdoptium.Temurin.21.JRE --accept-source-agreements --accept-package-agreements',
  scriptTemplate: `Write-Output "[+] Java 21"
if (-not $SkipSystemInstall -and -not (Get-Command java -ErrorAction SilentlyContinue)) { winget install -e --id EclipseAdoptium.Temurin.21.JRE --accept-source-agreements --accept-package-agreements }
Write-Output "[+] Dossier {{install_dir}}"
New-Item -ItemType Directory -Force -Path "{{install_dir}}" | Out-Null
Set-Location -LiteralPath "{{install_dir}}"
Write-Output "[+] Téléchargement du serveur {{flavor}} {{mc_version}}"
$v = "{{mc_version}}"
if ("{{flavor}}" -eq "paper") {
  $b = (Invoke-RestMethod "https://api.papermc.io/v2/projects/paper/versions/$v/builds").builds[-1].build
  Invoke-WebRequest -UseBasicParsing -OutFile server.jar "https://api.papermc.io/v2/projects/paper/versions/$v/builds/$b/downloads/paper-$v-$b.jar"
} else {
  $m = Invoke-RestMethod "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json"
  $u = ($m.versions | Where-Object { $_.id -eq $v }).url
  Invoke-WebRequest -UseBasicParsing -OutFile server.jar ((Invoke-RestMethod $u).downloads.server.url)
}
Write-Output "[+] EULA et server.properties"
Set-Content eula.txt "eula=true"
Set-Content server.properties @("server-port={{server_port}}","enable-rcon=true","rcon.port={{rcon_port}}","rcon.password={{rcon_password}}","max-players={{max_players}}","motd={{server_name}}")
Write-Output "[+] Démarrage"
Start-Process -WindowStyle Hidden java -ArgumentList "-Xmx{{memory_max}}","-jar","server.jar","nogui"
Write-Output "[+] Serveur lancé dans {{install_dir}}"`,
  lifecycle: windowsLifecycle('server.jar', 'Start-Process -WindowStyle Hidden java -ArgumentList "-Xmx{{memory_max}}","-jar","server.jar","nogui"'),
};

/** A dedicated server installed by SteamCMD on Linux and run in screen. */
function steamcmdLinux(id: string, game: string, label: string, appId: number, binary: string, args: string, vars: PresetVar[], description: string): Preset {
  return {
    id,
    game,
    os: 'linux',
    method: 'direct',
    label,
    description,
    notes: ['SteamCMD met le serveur à jour à chaque install (auto-update).', 'Les bibliothèques 32 bits de SteamCMD sont installées par la phase système.'],
    shell: 'bash',
    vars: [text('install_dir', "Dossier d'install", `/opt/${game}`), text('screen_name', 'Session screen', `qzn-${game}`), ...vars, SKIP_SYSTEM_INSTALL],
    manualRootSetup: `dpkg --add-architecture i386 2>/dev/null; apt-get update; apt-get install -y lib32gcc-s1 curl screen || dnf install -y glibc.i686 libstdc++.i686 curl screen
mkdir -p "{{install_dir}}" && chown "$SUDO_USER" "{{install_dir}}"`,
    scriptTemplate: `echo "[+] Paquets système"
pkg_install lib32gcc curl screen
echo "[+] Dossier {{install_dir}}"
mkdir -p "{{install_dir}}/steamcmd" 2>/dev/null || { $SUDO mkdir -p "{{install_dir}}/steamcmd" && $SUDO chown -R "$(id -u)" "{{install_dir}}"; }
cd "{{install_dir}}"
echo "[+] SteamCMD"
[ -x steamcmd/steamcmd.sh ] || curl -fsSL https://steamcdn-a.akamaihd.net/client/installer/steamcmd_linux.tar.gz | tar -xz -C steamcmd
echo "[+] Téléchargement du serveur (app ${appId})"
./steamcmd/steamcmd.sh +force_install_dir "{{install_dir}}/server" +login anonymous +app_update ${appId} validate +quit
echo "[+] Script de lancement"
printf '#!/bin/sh\\ncd "%s/server" && exec ./${binary} %s\\n' "{{install_dir}}" "${args}" > start.sh
chmod +x start.sh
echo "[+] Démarrage dans screen ({{screen_name}})"
screen -S "{{screen_name}}" -X quit >/dev/null 2>&1 || true
screen -dmS "{{screen_name}}" ./start.sh
echo "[+] Serveur lancé dans {{install_dir}}"`,
    lifecycle: { ...screenLifecycle('start.sh', 'quit'), detectInstalled: `test -x "{{install_dir}}/start.sh" && test -d "{{install_dir}}/server"` },
  };
}

const theForestWindows: Preset = {
  id: 'theforest-windows-direct',
  game: 'the-forest',
  os: 'windows',
  method: 'direct',
  label: 'The Forest · Windows direct (SteamCMD, PowerShell)',
  description: 'Le serveur dédié The Forest installé par SteamCMD.',
  notes: ['Serveur Windows uniquement.'],
  shell: 'powershell',
  vars: [text('install_dir', "Dossier d'install", 'C:\\Qu3nzo\\theforest'), text('server_name', 'Nom du serveur', 'Serveur Qu3nzo'), port('port', 'Port du jeu', 8766), port('query_port', 'Port de requête', 27016), num('max_players', 'Joueurs max', 8), secret('server_password', 'Mot de passe du serveur'), SKIP_SYSTEM_INSTALL],
  manualRootSetup: 'New-NetFirewallRule -DisplayName "The Forest" -Direction Inbound -Protocol UDP -LocalPort 8766,27015,27016 -Action Allow',
  scriptTemplate: `Write-Output "[+] Dossier {{install_dir}}"
New-Item -ItemType Directory -Force -Path "{{install_dir}}\\steamcmd" | Out-Null
Set-Location -LiteralPath "{{install_dir}}"
Write-Output "[+] SteamCMD"
if (-not (Test-Path steamcmd\\steamcmd.exe)) { Invoke-WebRequest -UseBasicParsing -OutFile steamcmd.zip https://steamcdn-a.akamaihd.net/client/installer/steamcmd.zip; Expand-Archive steamcmd.zip steamcmd -Force }
Write-Output "[+] Téléchargement du serveur (app 556450)"
& .\\steamcmd\\steamcmd.exe +force_install_dir "{{install_dir}}\\server" +login anonymous +app_update 556450 validate +quit
Write-Output "[+] Démarrage"
Start-Process -WindowStyle Hidden "{{install_dir}}\\server\\TheForestDedicatedServer.exe" -ArgumentList "-batchmode","-nographics","-serverip","0.0.0.0","-serversteamport","{{query_port}}","-servergameport","{{port}}","-serverplayers","{{max_players}}","-servername","{{server_name}}","-serverpassword","{{server_password}}"
Write-Output "[+] Serveur lancé dans {{install_dir}}"`,
  lifecycle: windowsLifecycle('server\\TheForestDedicatedServer.exe', 'Start-Process -WindowStyle Hidden "{{install_dir}}\\server\\TheForestDedicatedServer.exe" -ArgumentList "-batchmode","-nographics"'),
};

// ---- the catalogue -------------------------------------------------------------------

const serverName = text('server_name', 'Nom du serveur', 'Serveur Qu3nzo');
const maxPlayers = (def: number) => num('max_players', 'Joueurs max', def);
const srcds = (id: string, game: string, label: string, image: string, gamePort = 27015): ContainerSpec => ({
  id,
  game,
  label,
  image,
  description: `Serveur dédié ${label} (SRCDS) en conteneur.`,
  ports: [{ name: 'port', label: 'Port du jeu', def: gamePort, proto: 'both' }],
  vars: [serverName, secret('rcon_password', 'Mot de passe RCON'), maxPlayers(16), text('map', 'Carte de départ', '')],
  env: ['SRCDS_HOSTNAME={{server_name}}', 'SRCDS_RCONPW={{rcon_password}}', 'SRCDS_MAXPLAYERS={{max_players}}', 'SRCDS_STARTMAP={{map}}', 'SRCDS_PORT={{port}}'],
  volume: '/data',
});

export const PRESETS: Preset[] = [
  mcWindowsDirect,
  mcLinuxDirect,
  containerPreset({
    id: 'mc-docker',
    game: 'minecraft',
    label: 'Minecraft',
    image: 'itzg/minecraft-server:latest',
    description: "Serveur Minecraft Java en conteneur : saveur, version et RCON réglés par l'image.",
    ports: [
      { name: 'port', label: 'Port du serveur', def: 25565, proto: 'tcp' },
      { name: 'rcon_port', label: 'Port RCON', def: 25575, proto: 'tcp' },
    ],
    vars: [
      serverName,
      select('type', 'Type de serveur', 'PAPER', MC_TYPES),
      { name: 'version', label: 'Version Minecraft', type: 'select', default: 'LATEST', dynamic: { loader: 'mc-versions-by-flavor', deps: ['type'] }, allowFreeText: true },
      secret('rcon_password', 'Mot de passe RCON'),
      maxPlayers(20),
    ],
    env: ['EULA=TRUE', 'TYPE={{type}}', 'VERSION={{version}}', 'MAX_MEMORY={{memory_max}}', 'ENABLE_RCON=true', 'RCON_PASSWORD={{rcon_password}}', 'MOTD={{server_name}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/data',
  }),
  steamcmdLinux('rust-linux-steamcmd', 'rust', 'Rust · Linux direct (SteamCMD multi-distro)', 258550, 'RustDedicated', '-batchmode +server.port {{port}} +rcon.port {{rcon_port}} +rcon.password {{rcon_password}} +rcon.web 1 +server.hostname {{server_name}} +server.maxplayers {{max_players}} +server.worldsize {{world_size}} +server.seed {{seed}}', [
    serverName, port('port', 'Port du jeu', 28015), port('rcon_port', 'Port RCON', 28016), secret('rcon_password', 'Mot de passe RCON'), maxPlayers(50), num('world_size', 'Taille de la carte', 3500), num('seed', 'Graine', 12345),
  ], 'Le serveur dédié Rust installé par SteamCMD, lancé dans une session screen.'),
  containerPreset({
    id: 'rust-docker',
    game: 'rust',
    label: 'Rust',
    image: 'didstopia/rust-server:latest',
    description: 'Serveur Rust en conteneur, mis à jour au démarrage.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 28015, proto: 'udp' },
      { name: 'rcon_port', label: 'Port RCON', def: 28016, proto: 'tcp' },
    ],
    vars: [serverName, secret('rcon_password', 'Mot de passe RCON'), maxPlayers(50), num('world_size', 'Taille de la carte', 3500), num('seed', 'Graine', 12345)],
    env: ['RUST_SERVER_NAME={{server_name}}', 'RUST_RCON_PASSWORD={{rcon_password}}', 'RUST_SERVER_MAXPLAYERS={{max_players}}', 'RUST_SERVER_WORLDSIZE={{world_size}}', 'RUST_SERVER_SEED={{seed}}', 'RUST_SERVER_PORT={{port}}', 'RUST_RCON_PORT={{rcon_port}}'],
    volume: '/steamcmd/rust',
    memory: '8G',
    windows: true,
  }),
  containerPreset({
    id: 'valheim-docker',
    game: 'valheim',
    label: 'Valheim',
    image: 'lloesche/valheim-server:latest',
    description: 'Serveur Valheim en conteneur (sauvegardes et mises à jour automatiques).',
    ports: [{ name: 'port', label: 'Port du jeu', def: 2456, proto: 'udp' }],
    vars: [serverName, text('world_name', 'Nom du monde', 'Qu3nzo'), secret('server_password', 'Mot de passe du serveur (5 caractères min.)')],
    env: ['SERVER_NAME={{server_name}}', 'WORLD_NAME={{world_name}}', 'SERVER_PASS={{server_password}}', 'SERVER_PORT={{port}}'],
    volume: '/config',
  }),
  containerPreset({
    id: 'palworld-docker',
    game: 'palworld',
    label: 'Palworld',
    image: 'thijsvanloef/palworld-server-docker:latest',
    description: 'Serveur Palworld en conteneur avec RCON.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 8211, proto: 'udp' },
      { name: 'rcon_port', label: 'Port RCON', def: 25575, proto: 'tcp' },
    ],
    vars: [serverName, secret('admin_password', 'Mot de passe admin (RCON)'), text('server_password', 'Mot de passe du serveur (vide = public)', ''), maxPlayers(16)],
    env: ['SERVER_NAME={{server_name}}', 'ADMIN_PASSWORD={{admin_password}}', 'SERVER_PASSWORD={{server_password}}', 'PLAYERS={{max_players}}', 'PORT={{port}}', 'RCON_ENABLED=true', 'RCON_PORT={{rcon_port}}'],
    volume: '/palworld',
    memory: '16G',
    windows: true,
  }),
  containerPreset({
    id: 'dayz-docker',
    game: 'dayz',
    label: 'DayZ',
    image: 'ich777/steamcmd:dayz',
    description: 'Serveur DayZ en conteneur (SteamCMD).',
    notes: ['DayZ demande un compte Steam qui possède le jeu pour télécharger le serveur.'],
    ports: [
      { name: 'port', label: 'Port du jeu', def: 2302, proto: 'udp' },
      { name: 'query_port', label: 'Port de requête', def: 27016, proto: 'udp' },
      { name: 'rcon_port', label: 'Port RCON (BattlEye)', def: 2310, proto: 'udp' },
    ],
    vars: [serverName, secret('rcon_password', 'Mot de passe RCON'), maxPlayers(60)],
    env: ['SERVER_NAME={{server_name}}', 'RCON_PASSWORD={{rcon_password}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/serverdata/serverfiles',
    memory: '8G',
    windows: true,
  }),
  containerPreset({
    id: 'cs2-docker',
    game: 'cs2',
    label: 'Counter-Strike 2',
    image: 'joedwards32/cs2:latest',
    description: 'Serveur dédié Counter-Strike 2 en conteneur (SteamCMD, auto-update).',
    notes: ['Un jeton GSLT est nécessaire pour un serveur visible en ligne.'],
    ports: [
      { name: 'port', label: 'Port du jeu', def: 27015, proto: 'both' },
      { name: 'rcon_port', label: 'Port RCON / TV', def: 27016, inner: 27020, proto: 'tcp' },
    ],
    vars: [serverName, select('game_mode', 'Mode de jeu', 'competitive', CS_MODES), text('map', 'Carte de départ', 'de_dust2'), secret('rcon_password', 'Mot de passe RCON'), text('server_password', 'Mot de passe du serveur (vide = public)', ''), text('gslt', 'Jeton GSLT', ''), maxPlayers(10)],
    env: ['CS2_SERVERNAME={{server_name}}', 'CS2_GAMEALIAS={{game_mode}}', 'CS2_STARTMAP={{map}}', 'CS2_RCONPW={{rcon_password}}', 'CS2_PW={{server_password}}', 'SRCDS_TOKEN={{gslt}}', 'CS2_MAXPLAYERS={{max_players}}'],
    volume: '/home/steam/cs2-dedicated',
    memory: '6G',
    windows: true,
  }),
  containerPreset(srcds('css-docker', 'css', 'Counter-Strike: Source', 'cm2network/css:latest')),
  containerPreset(srcds('l4d2-docker', 'left-4-dead-2', 'Left 4 Dead 2', 'ich777/steamcmd:l4d2')),
  containerPreset(srcds('tf2-docker', 'team-fortress-2', 'Team Fortress 2', 'cm2network/tf2:latest')),
  containerPreset(srcds('gmod-docker', 'gmod', "Garry's Mod", 'ich777/steamcmd:gmod')),
  containerPreset({
    id: '7dtd-docker',
    game: '7-days-to-die',
    label: '7 Days to Die',
    image: 'vinanrra/7dtd-server:latest',
    description: 'Serveur 7 Days to Die en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 26900, proto: 'both' }],
    vars: [serverName, text('server_password', 'Mot de passe du serveur (vide = public)', ''), maxPlayers(8)],
    env: ['SERVER_NAME={{server_name}}', 'SERVER_PASSWORD={{server_password}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/home/sdtdserver/serverfiles',
    memory: '8G',
  }),
  containerPreset({
    id: 'arma3-docker',
    game: 'arma-3',
    label: 'Arma 3',
    image: 'ich777/steamcmd:arma3',
    description: 'Serveur Arma 3 en conteneur (compte Steam requis).',
    ports: [{ name: 'port', label: 'Port du jeu', def: 2302, proto: 'udp' }],
    vars: [serverName, secret('admin_password', 'Mot de passe admin'), maxPlayers(32)],
    env: ['SERVER_NAME={{server_name}}', 'ADMIN_PASSWORD={{admin_password}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/serverdata/serverfiles',
    memory: '8G',
  }),
  containerPreset({
    id: 'pz-docker',
    game: 'project-zomboid',
    label: 'Project Zomboid',
    image: 'renegademaster/zomboid-dedicated-server:latest',
    description: 'Serveur Project Zomboid en conteneur avec RCON.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 16261, proto: 'udp' },
      { name: 'rcon_port', label: 'Port RCON', def: 27015, proto: 'tcp' },
    ],
    vars: [serverName, secret('admin_password', 'Mot de passe admin'), secret('rcon_password', 'Mot de passe RCON'), maxPlayers(16)],
    env: ['SERVER_NAME={{server_name}}', 'ADMIN_PASSWORD={{admin_password}}', 'RCON_PASSWORD={{rcon_password}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/home/steam/ZomboidDedicatedServer',
    memory: '6G',
  }),
  containerPreset({
    id: 'satisfactory-docker',
    game: 'satisfactory',
    label: 'Satisfactory',
    image: 'wolveix/satisfactory-server:latest',
    description: 'Serveur Satisfactory en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 7777, proto: 'both' }],
    vars: [maxPlayers(4)],
    env: ['MAXPLAYERS={{max_players}}'],
    volume: '/config',
    memory: '8G',
  }),
  containerPreset({
    id: 'terraria-docker',
    game: 'terraria',
    label: 'Terraria',
    image: 'ryshe/terraria:latest',
    description: 'Serveur Terraria (TShock) en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 7777, proto: 'tcp' }],
    vars: [text('world_name', 'Nom du monde', 'Qu3nzo'), select('world_size', 'Taille du monde', '2', ['1', '2', '3'], { 1: 'Petit', 2: 'Moyen', 3: 'Grand' }), maxPlayers(8)],
    env: ['WORLD_FILENAME={{world_name}}.wld', 'WORLD_SIZE={{world_size}}', 'MAXPLAYERS={{max_players}}'],
    volume: '/root/.local/share/Terraria/Worlds',
    memory: '2G',
  }),
  containerPreset({
    id: 'ark-docker',
    game: 'ark',
    label: 'ARK: Survival Evolved',
    image: 'hermsi/ark-server:latest',
    description: 'Serveur ARK en conteneur avec RCON.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 7777, proto: 'udp' },
      { name: 'query_port', label: 'Port de requête', def: 27015, proto: 'udp' },
      { name: 'rcon_port', label: 'Port RCON', def: 32330, proto: 'tcp' },
    ],
    vars: [serverName, secret('admin_password', 'Mot de passe admin (RCON)'), text('server_password', 'Mot de passe du serveur (vide = public)', ''), text('map', 'Carte', 'TheIsland'), maxPlayers(20)],
    env: ['SESSION_NAME={{server_name}}', 'ADMIN_PASSWORD={{admin_password}}', 'SERVER_PASSWORD={{server_password}}', 'SERVER_MAP={{map}}', 'MAX_PLAYERS={{max_players}}', 'GAME_CLIENT_PORT={{port}}', 'SERVER_LIST_PORT={{query_port}}', 'RCON_PORT={{rcon_port}}'],
    volume: '/app',
    memory: '12G',
  }),
  containerPreset({
    id: 'fivem-docker',
    game: 'fivem',
    label: 'FiveM',
    image: 'spritsail/fivem:latest',
    description: 'Serveur FiveM (GTA V) en conteneur.',
    notes: ['Une clé de licence Cfx.re est nécessaire.'],
    ports: [{ name: 'port', label: 'Port du jeu', def: 30120, proto: 'both' }],
    vars: [secret('license_key', 'Clé de licence Cfx.re'), secret('rcon_password', 'Mot de passe RCON')],
    env: ['LICENSE_KEY={{license_key}}', 'RCON_PASSWORD={{rcon_password}}'],
    volume: '/config',
  }),
  containerPreset({
    id: 'etlegacy-docker',
    game: 'etlegacy',
    label: 'ET: Legacy',
    image: 'etlegacy/server:latest',
    description: 'Serveur ET: Legacy (Wolfenstein: Enemy Territory) en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 27960, proto: 'udp' }],
    vars: [text('hostname', 'Nom du serveur', 'Serveur Qu3nzo'), secret('rcon_password', 'Mot de passe RCON'), text('map', 'Carte de départ', 'oasis'), maxPlayers(20)],
    env: ['HOSTNAME={{hostname}}', 'RCONPASSWORD={{rcon_password}}', 'MAP={{map}}', 'MAXCLIENTS={{max_players}}'],
    volume: '/legacy/homepath',
    memory: '1G',
  }),
  containerPreset({
    id: 'eco-docker',
    game: 'eco',
    label: 'Eco',
    image: 'strangeloopgames/eco-game-server:latest',
    description: 'Serveur Eco en conteneur.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 3000, proto: 'udp' },
      { name: 'web_port', label: 'Port web', def: 3001, proto: 'tcp' },
    ],
    vars: [serverName],
    env: ['SERVER_NAME={{server_name}}'],
    volume: '/app/Storage',
    memory: '8G',
  }),
  containerPreset({
    id: 'squad-docker',
    game: 'squad',
    label: 'Squad',
    image: 'cm2network/squad:latest',
    description: 'Serveur Squad en conteneur.',
    ports: [
      { name: 'port', label: 'Port du jeu', def: 7787, proto: 'both' },
      { name: 'query_port', label: 'Port de requête', def: 27165, proto: 'both' },
      { name: 'rcon_port', label: 'Port RCON', def: 21114, proto: 'tcp' },
    ],
    vars: [serverName, secret('rcon_password', 'Mot de passe RCON'), maxPlayers(80)],
    env: ['SERVER_NAME={{server_name}}', 'RCONPASSWORD={{rcon_password}}', 'PORT={{port}}', 'QUERYPORT={{query_port}}', 'RCONPORT={{rcon_port}}', 'MAX_PLAYERS={{max_players}}'],
    volume: '/home/steam/squad-dedicated',
    memory: '8G',
  }),
  containerPreset({
    id: 'arma-reforger-docker',
    game: 'arma-reforger',
    label: 'Arma Reforger',
    image: 'ghcr.io/acemod/arma-reforger:latest',
    description: 'Serveur Arma Reforger en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 2001, proto: 'udp' }],
    vars: [serverName, secret('admin_password', 'Mot de passe admin'), maxPlayers(64)],
    env: ['SERVER_NAME={{server_name}}', 'GAME_PASSWORD_ADMIN={{admin_password}}', 'GAME_MAX_PLAYERS={{max_players}}'],
    volume: '/reforger',
    memory: '8G',
  }),
  containerPreset({
    id: 'redm-docker',
    game: 'redm',
    label: 'RedM',
    image: 'spritsail/fivem:latest',
    description: 'Serveur RedM (Red Dead Redemption 2) en conteneur, construit sur le serveur Cfx.re.',
    notes: ['Une clé de licence Cfx.re est nécessaire.'],
    ports: [{ name: 'port', label: 'Port du jeu', def: 30120, proto: 'both' }],
    vars: [secret('license_key', 'Clé de licence Cfx.re'), secret('rcon_password', 'Mot de passe RCON')],
    env: ['LICENSE_KEY={{license_key}}', 'RCON_PASSWORD={{rcon_password}}', 'GAMENAME=rdr3'],
    volume: '/config',
  }),
  containerPreset({
    id: 'ut99-docker',
    game: 'unreal-tournament',
    label: 'Unreal Tournament 99',
    image: 'roemer/ut99-server:latest',
    description: 'Serveur Unreal Tournament (1999) en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 7777, proto: 'udp' }],
    vars: [serverName, secret('admin_password', 'Mot de passe admin')],
    env: ['UT_SERVERNAME={{server_name}}', 'UT_ADMINPWD={{admin_password}}'],
    volume: '/ut-data',
    memory: '1G',
  }),
  containerPreset({
    id: 'runescape-dragonwilds-docker',
    game: 'runescape-dragonwilds',
    label: 'RuneScape: Dragonwilds',
    image: 'indifferentbroccoli/runescape-dragonwilds-server-docker:latest',
    description: 'Serveur RuneScape: Dragonwilds en conteneur.',
    ports: [{ name: 'port', label: 'Port du jeu', def: 7777, proto: 'udp' }],
    vars: [serverName, secret('admin_password', 'Mot de passe admin'), text('server_password', 'Mot de passe du serveur (vide = public)', '')],
    env: ['SERVER_NAME={{server_name}}', 'ADMIN_PASSWORD={{admin_password}}', 'SERVER_PASSWORD={{server_password}}'],
    volume: '/home/steam/server-files',
    memory: '8G',
  }),
  steamcmdLinux('chivalry-linux-steamcmd', 'chivalry-medieval-warfare', 'Chivalry: Medieval Warfare · Linux direct (SteamCMD)', 220070, 'Binaries/Linux/UDKGameServer-Linux', 'aocffa-moor_p?steamsockets?Port={{port}}?QueryPort={{query_port}}?MaxPlayers={{max_players}} -seekfreeloadingserver', [
    port('port', 'Port du jeu', 7777), port('query_port', 'Port de requête', 27015), maxPlayers(32),
  ], 'Le serveur dédié Chivalry installé par SteamCMD, lancé dans une session screen.'),
  theForestWindows,
];

export const presetById = (id: string): Preset | undefined => PRESETS.find((p) => p.id === id);

/** The games the catalogue knows, by key. */
export const CATALOGUE_GAMES = new Set(PRESETS.map((p) => p.game));

/** Source-engine games, offered together to a party whose game says only "source". */
const SOURCE_GAMES = new Set(['css', 'gmod', 'left-4-dead-2', 'team-fortress-2']);

/** The catalogue's game key for a party's game slug, or null. */
export function gameKeyForSlug(slug: string | null | undefined): string | null {
  const s = (slug ?? '').trim().toLowerCase();
  if (!s) return null;
  if (CATALOGUE_GAMES.has(s)) return s;
  if (/etl|legacy|wolfenstein|enemy/.test(s)) return 'etlegacy';
  if (s.includes('mine') || /(^|[^a-z])mc([^a-z]|$)/.test(s) || s === 'mc') return 'minecraft';
  if (s.includes('rust')) return 'rust';
  if (/css|source|gmod|garry/.test(s)) return 'source';
  if (/(^|[^a-z])cs([^a-z]|\d|$)/.test(s) || s.startsWith('cs') || (s.includes('counter') && s.includes('strike'))) return 'cs2';
  if (s.includes('zomboid')) return 'project-zomboid';
  if (/7d|7-day|7days/.test(s)) return '7-days-to-die';
  if (s.includes('dayz')) return 'dayz';
  if (s.includes('valheim')) return 'valheim';
  if (s.includes('palworld')) return 'palworld';
  if (/(^|[^a-z])ark([^a-z]|$)/.test(s)) return 'ark';
  return null;
}

/** The presets offered for a game key, in catalogue order. */
export function presetsForGame(key: string | null): Preset[] {
  if (!key) return [];
  if (key === 'source') return PRESETS.filter((p) => SOURCE_GAMES.has(p.game));
  return PRESETS.filter((p) => p.game === key);
}

/** The game port of a game's first preset that names one (`port` or
 *  `server_port`), or null when the catalogue has none for the game. */
export function catalogueGamePort(gameKey: string | null): number | null {
  for (const p of presetsForGame(gameKey)) {
    const v = p.vars.find((x) => x.name === 'port' || x.name === 'server_port');
    const n = v ? Number(v.default) : NaN;
    if (Number.isInteger(n) && n > 0 && n < 65536) return n;
  }
  return null;
}

/** The catalogue's port for the game, else Minecraft's usual 25565. */
export const defaultGamePort = (gameKey: string | null): number => catalogueGamePort(gameKey) ?? 25565;
