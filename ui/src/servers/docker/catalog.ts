// The image library: game and voice servers that run as one container each,
// with the ports they publish, the variables they read and the memory they
// want. Required password variables start empty: the user fills them in.
// Descriptions and hints are French here and shown through `catalogText`.
import { knownTexts } from '../../shell/i18n/known';
import { fr } from './texts';

export type CatalogCategory = 'minecraft' | 'survival' | 'fps' | 'sandbox' | 'voice' | 'panel';

export interface CatalogEnv { name: string; required: boolean; default: string; hint: string }
export interface CatalogEntry {
  id: string;
  name: string;
  game: string;
  image: string;
  icon: string;
  description: string;
  category: CatalogCategory;
  /** A port or port range, a slash and the protocol. */
  ports: string[];
  env: CatalogEnv[];
  minRamMb: number;
  tags: string[];
  docsUrl: string;
}

export const CATEGORY_LABELS: Record<CatalogCategory | 'all', string> = fr.srvDocker.category;

/** A description, hint or game name of the catalogue in the interface's language. */
export const catalogText = knownTexts('srvDocker.catalog', fr.srvDocker.catalog);

const v = (name: string, def = '', hint = '', required = false): CatalogEnv => ({ name, required, default: def, hint });
const secret = (name: string, hint: string): CatalogEnv => ({ name, required: true, default: '', hint });

export const CATALOG: CatalogEntry[] = [
  {
    id: 'minecraft-java', name: 'Minecraft Java', game: 'Minecraft', image: 'itzg/minecraft-server:latest', icon: '⛏️', category: 'minecraft',
    description: 'Serveur Java Edition (Vanilla, Paper, Fabric, Forge…) avec mises à jour automatiques.',
    ports: ['25565/tcp'], minRamMb: 2048, tags: ['java', 'paper', 'fabric', 'forge'], docsUrl: 'https://docker-minecraft-server.readthedocs.io/',
    env: [v('EULA', 'TRUE', 'Acceptation de la licence Minecraft', true), v('TYPE', 'VANILLA', 'VANILLA, PAPER, FABRIC, FORGE…'), v('VERSION', 'LATEST', 'Version du jeu'), v('MEMORY', '2G', 'Mémoire Java')],
  },
  {
    id: 'minecraft-bedrock', name: 'Minecraft Bedrock', game: 'Minecraft Bedrock', image: 'itzg/minecraft-bedrock-server:latest', icon: '🧱', category: 'minecraft',
    description: 'Serveur Bedrock Edition pour consoles, mobiles et Windows.',
    ports: ['19132/udp'], minRamMb: 1024, tags: ['bedrock', 'console', 'mobile'], docsUrl: 'https://github.com/itzg/docker-minecraft-bedrock-server',
    env: [v('EULA', 'TRUE', 'Acceptation de la licence Minecraft', true), v('SERVER_NAME', 'Qu3nzo Bedrock', 'Nom affiché'), v('GAMEMODE', 'survival', 'survival, creative, adventure')],
  },
  {
    id: 'valheim', name: 'Valheim', game: 'Valheim', image: 'lloesche/valheim-server:latest', icon: '🪓', category: 'survival',
    description: 'Monde viking coopératif avec sauvegardes et mises à jour automatiques.',
    ports: ['2456-2457/udp'], minRamMb: 2048, tags: ['viking', 'coop', 'steam'], docsUrl: 'https://github.com/lloesche/valheim-server-docker',
    env: [v('SERVER_NAME', 'Qu3nzo Valheim', 'Nom affiché'), v('WORLD_NAME', 'Dedicated', 'Nom du monde'), secret('SERVER_PASS', 'Mot de passe (5 caractères minimum)')],
  },
  {
    id: 'rust', name: 'Rust', game: 'Rust', image: 'didstopia/rust-server:latest', icon: '🛢️', category: 'survival',
    description: 'Serveur Rust avec RCON web et wipe configurable.',
    ports: ['28015/udp', '28016/tcp'], minRamMb: 6144, tags: ['pvp', 'steam', 'rcon'], docsUrl: 'https://github.com/Didstopia/rust-server',
    env: [v('RUST_SERVER_NAME', 'Qu3nzo Rust', 'Nom affiché'), v('RUST_SERVER_MAXPLAYERS', '50', 'Joueurs max'), secret('RUST_RCON_PASSWORD', 'Mot de passe RCON')],
  },
  {
    id: 'palworld', name: 'Palworld', game: 'Palworld', image: 'thijsvanloef/palworld-server-docker:latest', icon: '🐾', category: 'survival',
    description: 'Serveur Palworld dédié avec sauvegardes et RCON.',
    ports: ['8211/udp'], minRamMb: 8192, tags: ['coop', 'steam', 'creatures'], docsUrl: 'https://github.com/thijsvanloef/palworld-server-docker',
    env: [v('SERVER_NAME', 'Qu3nzo Palworld', 'Nom affiché'), v('PLAYERS', '16', 'Joueurs max'), secret('ADMIN_PASSWORD', 'Mot de passe admin')],
  },
  {
    id: 'terraria', name: 'Terraria', game: 'Terraria', image: 'ryshe/terraria:latest', icon: '🌳', category: 'sandbox',
    description: 'Serveur TShock pour Terraria.',
    ports: ['7777/tcp'], minRamMb: 512, tags: ['2d', 'tshock', 'coop'], docsUrl: 'https://github.com/ryansheehan/terraria',
    env: [v('WORLD_FILENAME', 'qu3nzo.wld', 'Fichier du monde')],
  },
  {
    id: 'factorio', name: 'Factorio', game: 'Factorio', image: 'factoriotools/factorio:stable', icon: '⚙️', category: 'sandbox',
    description: 'Serveur headless Factorio, sauvegarde créée au premier démarrage.',
    ports: ['34197/udp', '27015/tcp'], minRamMb: 1024, tags: ['factory', 'coop', 'rcon'], docsUrl: 'https://github.com/factoriotools/factorio-docker',
    env: [v('SAVE_NAME', 'qu3nzo', 'Nom de la sauvegarde'), v('GENERATE_NEW_SAVE', 'true', 'Créer la sauvegarde si absente')],
  },
  {
    id: 'satisfactory', name: 'Satisfactory', game: 'Satisfactory', image: 'wolveix/satisfactory-server:latest', icon: '🏭', category: 'sandbox',
    description: 'Serveur dédié Satisfactory.',
    ports: ['7777/udp', '15000/udp', '15777/udp'], minRamMb: 6144, tags: ['factory', 'coop', 'steam'], docsUrl: 'https://github.com/wolveix/satisfactory-server',
    env: [v('MAXPLAYERS', '4', 'Joueurs max'), v('STEAMBETA', 'false', 'Branche expérimentale')],
  },
  {
    id: 'cs2', name: 'Counter-Strike 2', game: 'Counter-Strike 2', image: 'joedwards32/cs2:latest', icon: '🎯', category: 'fps',
    description: 'Serveur CS2 dédié (jeton GSLT conseillé pour être listé).',
    ports: ['27015/udp', '27015/tcp'], minRamMb: 3072, tags: ['valve', 'steam', 'competitive'], docsUrl: 'https://github.com/joedwards32/CS2',
    env: [v('CS2_SERVERNAME', 'Qu3nzo CS2', 'Nom affiché'), v('SRCDS_TOKEN', '', 'Jeton GSLT Steam'), secret('CS2_RCONPW', 'Mot de passe RCON'), v('CS2_MAXPLAYERS', '10', 'Joueurs max')],
  },
  {
    id: 'tf2', name: 'Team Fortress 2', game: 'Team Fortress 2', image: 'cm2network/tf2:latest', icon: '🎩', category: 'fps',
    description: 'Serveur TF2 dédié.',
    ports: ['27015/tcp', '27015/udp', '27020/udp'], minRamMb: 1024, tags: ['valve', 'steam', 'classic'], docsUrl: 'https://github.com/CM2Walki/TF2',
    env: [v('SRCDS_HOSTNAME', 'Qu3nzo TF2', 'Nom affiché'), v('SRCDS_MAXPLAYERS', '24', 'Joueurs max'), secret('SRCDS_RCONPW', 'Mot de passe RCON')],
  },
  {
    id: 'dontstarve', name: "Don't Starve Together", game: "Don't Starve Together", image: 'jamesits/dst-server:latest', icon: '🕯️', category: 'survival',
    description: 'Serveur dédié DST (jeton de cluster Klei requis).',
    ports: ['10999/udp'], minRamMb: 1024, tags: ['klei', 'coop', 'steam'], docsUrl: 'https://github.com/Jamesits/docker-dst-server',
    env: [secret('DST_CLUSTER_TOKEN', 'Jeton de cluster Klei'), v('DST_SERVER_NAME', 'Qu3nzo DST', 'Nom affiché')],
  },
  {
    id: 'sevendays', name: '7 Days to Die', game: '7 Days to Die', image: 'vinanrra/7dtd-server:latest', icon: '🧟', category: 'survival',
    description: 'Serveur 7 Days to Die avec sauvegardes.',
    ports: ['26900/tcp', '26900/udp', '26901-26902/udp'], minRamMb: 4096, tags: ['zombies', 'coop', 'steam'], docsUrl: 'https://github.com/vinanrra/Docker-7DaysToDie',
    env: [v('START_MODE', '1', 'Mode de démarrage'), v('VERSION', 'stable', 'Branche du jeu')],
  },
  {
    id: 'mumble', name: 'Mumble', game: 'Mumble', image: 'mumblevoip/mumble-server:latest', icon: '🎙️', category: 'voice',
    description: 'Serveur vocal Mumble à faible latence.',
    ports: ['64738/tcp', '64738/udp'], minRamMb: 256, tags: ['voip', 'murmur'], docsUrl: 'https://github.com/mumble-voip/mumble-docker',
    env: [secret('MUMBLE_SUPERUSER_PASSWORD', 'Mot de passe SuperUser'), v('MUMBLE_CONFIG_WELCOMETEXT', 'Bienvenue sur Qu3nzo Mumble', 'Message de bienvenue')],
  },
  {
    id: 'teamspeak', name: 'TeamSpeak 3', game: 'TeamSpeak', image: 'teamspeak:latest', icon: '🎧', category: 'voice',
    description: 'Serveur TeamSpeak 3 (licence acceptée au démarrage).',
    ports: ['9987/udp', '10011/tcp', '30033/tcp'], minRamMb: 256, tags: ['voip', 'ts3'], docsUrl: 'https://hub.docker.com/_/teamspeak',
    env: [v('TS3SERVER_LICENSE', 'accept', 'Acceptation de la licence', true)],
  },
  {
    id: 'crafty', name: 'Crafty Controller', game: 'Panel Minecraft', image: 'registry.gitlab.com/crafty-controller/crafty-4:latest', icon: '🧰', category: 'panel',
    description: 'Panel web pour créer et gérer plusieurs serveurs Minecraft.',
    ports: ['8443/tcp', '8123/tcp', '19132/udp', '25500-25600/tcp'], minRamMb: 512, tags: ['panel', 'web', 'minecraft'], docsUrl: 'https://docs.craftycontrol.com/',
    env: [v('TZ', 'Europe/Paris', 'Fuseau horaire')],
  },
];
