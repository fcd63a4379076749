// The figures of the resources block and the container controls: the
// scripts printing KEY=value lines, their reading, sizes, the RAM budget and
// the risk of a chosen share of the machine.
import { PICK_DOCKER } from './scripts';
import { psQuote } from './render';
import { shellQuote } from '../tools/gameText';

export type Risk = 'fine' | 'warn' | 'danger';

/** A share of the machine: danger from 90 % or when less than 1 is left, warning from 75 %. */
export function riskLevel(value: number, total: number): Risk {
  if (!(total > 0)) return 'fine';
  const share = value / total;
  if (share >= 0.9 || value > total - 1) return 'danger';
  if (share >= 0.75) return 'warn';
  return 'fine';
}

export const RAM_RISK_TEXT: Record<Risk, string> = {
  danger: 'Risqué : il ne reste presque plus de RAM pour Windows/le système — risque de gel.',
  warn: 'Attention : allocation élevée, surveille la réactivité du PC.',
  fine: 'Marge confortable pour le système.',
};

export const DISK_RISK_TEXT: Record<Risk, string> = {
  danger: 'Risqué : proche de saturer le disque libre — le serveur peut planter à l\'écriture.',
  warn: 'Attention : budget élevé par rapport à l\'espace libre.',
  fine: 'Marge confortable sur le disque.',
};

/** A size such as "1.5GiB", "512MB", "20kB" or "3T" in bytes (i → base 1024, else 1000); null when unreadable. */
export function parseSize(text: string): number | null {
  const m = /^\s*([0-9]+(?:[.,][0-9]+)?)\s*([kKmMgGtT]?)(i?)[bB]?\s*$/.exec(text);
  if (!m) return null;
  const n = Number(m[1].replace(',', '.'));
  const base = m[3] ? 1024 : 1000;
  const power = { '': 0, k: 1, m: 2, g: 3, t: 4 }[m[2].toLowerCase() as '' | 'k' | 'm' | 'g' | 't'];
  return n * base ** power;
}

/** A memory limit ("4G", "6144M") in gigabytes: 4 when unreadable, at least 0.5. */
export function parseMemoryGb(text: string | undefined): number {
  const m = /^\s*([0-9]+(?:\.[0-9]+)?)\s*([gGmM])?/.exec(text ?? '');
  if (!m) return 4;
  const n = Number(m[1]);
  const gb = m[2] && m[2].toLowerCase() === 'm' ? n / 1024 : n;
  if (!Number.isFinite(gb) || gb <= 0) return 4;
  return Math.max(0.5, gb);
}

/** KEY=value lines into a map (later lines win). */
export function parseKeyValues(stdout: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const line of stdout.split(/\r?\n/)) {
    const i = line.indexOf('=');
    if (i > 0) out[line.slice(0, i).trim()] = line.slice(i + 1).trim();
  }
  return out;
}

export interface Resources {
  scope: 'container' | 'host';
  /** Percent of the whole machine. */
  cpuPercent: number | null;
  memUsedBytes: number | null;
  memLimitBytes: number | null;
  memPercent: number | null;
  /** The data folder's size (container) or the used root disk (host). */
  diskUsedBytes: number | null;
  diskTotalBytes: number | null;
  diskFreeBytes: number | null;
  hostMemTotalBytes: number | null;
  hostMemAvailBytes: number | null;
  cores: number | null;
}

const numOrNull = (v: string | undefined): number | null => {
  if (v === undefined || v.trim() === '') return null;
  const n = Number(v.replace('%', '').replace(',', '.'));
  return Number.isFinite(n) ? n : null;
};
const kb = (v: string | undefined) => {
  const n = numOrNull(v);
  return n === null ? null : n * 1024;
};

/** Reads what a resources script printed. */
export function parseResources(stdout: string): Resources {
  const kv = parseKeyValues(stdout);
  const cores = numOrNull(kv.NCPU);
  const scope = kv.SCOPE === 'container' ? 'container' : 'host';
  let cpu = numOrNull(kv.CPU);
  if (scope === 'container' && cpu !== null && cores) cpu = cpu / cores;
  return {
    scope,
    cpuPercent: cpu,
    memUsedBytes: kv.MEM_USED !== undefined ? parseSize(kv.MEM_USED) : kb(kv.MEM_USED_KB),
    memLimitBytes: kv.MEM_LIMIT !== undefined ? parseSize(kv.MEM_LIMIT) : kb(kv.MEM_TOTAL_KB),
    memPercent: numOrNull(kv.MEM_PERC),
    diskUsedBytes: kv.DATA_BYTES !== undefined ? numOrNull(kv.DATA_BYTES) : kb(kv.DISK_USED_KB),
    diskTotalBytes: kb(kv.DISK_TOTAL_KB),
    diskFreeBytes: kb(kv.DISK_FREE_KB),
    hostMemTotalBytes: kb(kv.HOST_MEM_TOTAL_KB),
    hostMemAvailBytes: kb(kv.HOST_MEM_AVAIL_KB),
    cores,
  };
}

const HOST_LINES = `echo "NCPU=$(nproc 2>/dev/null || grep -c ^processor /proc/cpuinfo)"
awk '/^MemTotal:/{t=$2} /^MemAvailable:/{a=$2} END{print "HOST_MEM_TOTAL_KB=" t; print "HOST_MEM_AVAIL_KB=" a}' /proc/meminfo`;

/** Host CPU from two /proc/stat samples 0.3 s apart, memory and the root disk. */
export const HOST_RESOURCES_SCRIPT = `echo SCOPE=host
${HOST_LINES}
s1="$(head -n1 /proc/stat)"; sleep 0.3; s2="$(head -n1 /proc/stat)"
printf '%s\\n%s\\n' "$s1" "$s2" | awk 'NR==1{for(i=2;i<=NF;i++)t1+=$i; i1=$5+$6} NR==2{for(i=2;i<=NF;i++)t2+=$i; i2=$5+$6} END{d=t2-t1; if(d>0) printf "CPU=%.1f\\n", (d-(i2-i1))*100/d}'
awk '/^MemTotal:/{t=$2} /^MemAvailable:/{a=$2} END{print "MEM_TOTAL_KB=" t; print "MEM_USED_KB=" t-a}' /proc/meminfo
df -Pk / | awk 'NR==2{print "DISK_TOTAL_KB=" $2; print "DISK_USED_KB=" $3; print "DISK_FREE_KB=" $4}'`;

/** A container's figures from docker stats, its data folder's size and the disk holding it. */
export function containerResourcesScript(container: string, dataDir: string): string {
  return `${PICK_DOCKER}
C=${shellQuote(container)}; D=${shellQuote(dataDir)}
echo SCOPE=container
${HOST_LINES}
$DOCKER stats --no-stream --format '{{.CPUPerc}}|{{.MemUsage}}|{{.MemPerc}}' "$C" 2>/dev/null | head -n1 | awk -F'|' '{gsub(/%/,"",$1); gsub(/%/,"",$3); split($2,m," / "); print "CPU=" $1; print "MEM_USED=" m[1]; print "MEM_LIMIT=" m[2]; print "MEM_PERC=" $3}'
if [ -d "$D" ]; then echo "DATA_BYTES=$(du -sb "$D" 2>/dev/null | cut -f1)"; P="$D"; else P=/; fi
df -Pk "$P" | awk 'NR==2{print "DISK_TOTAL_KB=" $2; print "DISK_FREE_KB=" $4}'`;
}

/** The same host figures on a Windows host. */
export const WINDOWS_RESOURCES_SCRIPT = `Write-Output "SCOPE=host"
$os = Get-CimInstance Win32_OperatingSystem
$cpu = (Get-CimInstance Win32_Processor | Measure-Object -Property LoadPercentage -Average).Average
$disk = Get-CimInstance Win32_LogicalDisk -Filter "DeviceID='C:'"
Write-Output "NCPU=$([Environment]::ProcessorCount)"
Write-Output "CPU=$cpu"
Write-Output "MEM_TOTAL_KB=$($os.TotalVisibleMemorySize)"
Write-Output "MEM_USED_KB=$($os.TotalVisibleMemorySize - $os.FreePhysicalMemory)"
Write-Output "HOST_MEM_TOTAL_KB=$($os.TotalVisibleMemorySize)"
Write-Output "HOST_MEM_AVAIL_KB=$($os.FreePhysicalMemory)"
Write-Output "DISK_TOTAL_KB=$([math]::Floor($disk.Size / 1024))"
Write-Output "DISK_USED_KB=$([math]::Floor(($disk.Size - $disk.FreeSpace) / 1024))"
Write-Output "DISK_FREE_KB=$([math]::Floor($disk.FreeSpace / 1024))"`;

/** The machine's capacity shown before an install: cores, RAM and free disk. */
export const CAPACITY_SCRIPT = `${HOST_LINES}
df -Pk . 2>/dev/null | awk 'NR==2{print "DISK_FREE_KB=" $4}'`;

/** Sets a container's memory (and swap) limit to whole or half gigabytes. */
export function dockerUpdateMemoryScript(container: string, gb: number): string {
  const mb = Math.round(gb * 1024);
  return `${PICK_DOCKER}
$DOCKER update --memory ${mb}m --memory-swap ${mb}m ${shellQuote(container)}`;
}

/** The PowerShell form of the memory update (Docker Desktop). */
export const dockerUpdateMemoryPs = (container: string, gb: number) => {
  const mb = Math.round(gb * 1024);
  return `docker update --memory ${mb}m --memory-swap ${mb}m ${psQuote(container)}`;
};

export const GIB = 1024 ** 3;
export const gib = (bytes: number | null): number | null => (bytes === null ? null : bytes / GIB);

/** Bytes in the unit that reads best ("1,5 Gio"). */
export function formatBytes(bytes: number | null): string {
  if (bytes === null || !Number.isFinite(bytes)) return '—';
  const units = ['o', 'Kio', 'Mio', 'Gio', 'Tio'];
  let v = bytes;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v.toFixed(i === 0 ? 0 : 1).replace('.', ',')} ${units[i]}`;
}
