// The install presets of a party's game server: what a preset holds (its
// install script, its variables and the small scripts of its lifecycle), what
// the install state keeps on this machine, and what a detection reports of
// the target system.

export type PresetOs = 'linux' | 'windows';
export type PresetMethod = 'direct' | 'docker';
export type VarType = 'text' | 'select' | 'memory' | 'port' | 'number' | 'boolean';

export interface VarOption {
  value: string;
  label: string;
}

/** A version list loaded from a public service, that follows another variable (the flavour). */
export interface DynamicOptions {
  loader: 'mc-versions-by-flavor';
  deps: string[];
}

export interface PresetVar {
  name: string;
  label: string;
  type: VarType;
  default: string;
  description?: string;
  options?: VarOption[];
  dynamic?: DynamicOptions;
  allowFreeText?: boolean;
  hidden?: boolean;
  /** A password: no usable default, the form requires it and masks it. */
  secret?: boolean;
}

/** The small scripts that drive an installed server. Each may hold placeholders. */
export interface Lifecycle {
  /** `screen` for a direct install kept running in a terminal multiplexer, `docker` for a container. */
  persistence: 'screen' | 'docker';
  /** Exits 0 when the server is installed. */
  detectInstalled: string;
  /** Prints a word containing `running`, `stopped` or `installing`. */
  status: string;
  start: string;
  stop: string;
  restart?: string;
  uninstall: string;
}

/** How the same container runs with Docker Desktop on a Windows host. */
export interface WinDocker {
  image: string;
  /** Run arguments with placeholders, one per entry (`-p`, `{{port}}:27015/udp`, …). */
  runArgs: string[];
}

export interface Preset {
  id: string;
  /** The game key (`minecraft`, `cs2`, `rust`…). */
  game: string;
  os: PresetOs;
  method: PresetMethod;
  label: string;
  description: string;
  notes: string[];
  requires?: { docker?: boolean };
  shell?: 'powershell' | 'bash';
  vars: PresetVar[];
  /** What an administrator can run by hand before ticking "Système déjà préparé". */
  manualRootSetup: string;
  scriptTemplate: string;
  lifecycle: Lifecycle;
  winDocker?: WinDocker;
}

/** What this machine remembers of a server installed (or imported) through a preset. */
export interface InstallState {
  presetId: string;
  /** The values used, by variable name (also `memory_max` and `disk_budget_gb` once set here). */
  vars: Record<string, string>;
  installedAt: number;
}

/** The target system, as `party_ssh_detect_os` reports it or as this machine computes it. */
export interface SystemInfo {
  family: 'linux' | 'windows' | 'macos' | 'unknown';
  distro: string | null;
  arch: string | null;
  hasDocker: boolean;
  uname: string;
}

export type RunState = 'unknown' | 'checking' | 'installing' | 'running' | 'stopped';
export type LifecycleAction = 'detect' | 'status' | 'start' | 'stop' | 'restart' | 'uninstall';

export interface ScriptOutcome {
  exitCode: number | null;
  stdout: string;
  stderr: string;
}
