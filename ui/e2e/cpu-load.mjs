// How busy this run's own cores are, and the slow factor of the suites'
// waits that follows from it. Only the cores the run may use count (its
// affinity set, as `taskset` leaves it): work pinned to the machine's other
// cores takes nothing from this run. Their busy share, from the per-core
// lines of /proc/stat, gives the factor as a queue's waiting time grows with
// its server's use: 1 / (1 - share), never below 1, at most MAX_SLOW (seven
// eighths busy and more), so a wedged machine still ends its run. The same
// reckoning as scripts/lib/slow.sh and tests/support/slow_factor.hpp.
import { readFileSync } from 'node:fs';

export const MAX_SLOW = 8;

/** The cores of a list such as "0-3,8" (Cpus_allowed_list's form). */
export function parseCpuList(list) {
  const cores = new Set();
  for (const part of String(list).trim().split(',')) {
    const m = /^(\d+)(?:-(\d+))?$/.exec(part.trim());
    if (!m) continue;
    const lo = Number(m[1]);
    const hi = m[2] === undefined ? lo : Number(m[2]);
    for (let c = lo; c <= hi; c++) cores.add(c);
  }
  return cores;
}

/** The clock ticks of the cores `own` (a Set) in a /proc/stat text: busy
 *  (user, nice, system, interrupts and what the hypervisor took) and in all
 *  (waiting on the disk is idle). */
export function cpuTicks(stat, own) {
  let busy = 0;
  let total = 0;
  for (const line of stat.split('\n')) {
    const m = /^cpu(\d+) (.*)$/.exec(line);
    if (!m || !own.has(Number(m[1]))) continue;
    const [user, nice, system, idle, iowait, irq, softirq, steal = 0] = m[2].trim().split(/\s+/).map(Number);
    const b = user + nice + system + irq + softirq + steal;
    busy += b;
    total += b + idle + iowait;
  }
  return { busy, total };
}

/** The busy share (0 to 1) between two readings; 0 where no time passed. */
export function busyShare(before, after) {
  const dt = after.total - before.total;
  if (dt <= 0) return 0;
  return Math.min(1, Math.max(0, (after.busy - before.busy) / dt));
}

/** The factor of a busy share over the floor `floor`: one decimal, rounded up. */
export function factorOfShare(share, floor = 1) {
  const stretched = share >= 0.875 ? MAX_SLOW : 1 / (1 - Math.max(0, share));
  return Math.max(floor, Math.min(MAX_SLOW, Math.max(1, Math.ceil(stretched * 10 - 1e-9) / 10)));
}

/** The cores this process may run on. */
export function ownCpus() {
  try {
    const m = /^Cpus_allowed_list:\s*(\S+)/m.exec(readFileSync('/proc/self/status', 'utf8'));
    if (m) return parseCpuList(m[1]);
  } catch {
    // Not Linux: no reading, a quiet machine.
  }
  return new Set();
}

/** The ticks of this process's own cores now (zero where unknown). */
export function ownCpuTicks(own = ownCpus()) {
  try {
    return cpuTicks(readFileSync('/proc/stat', 'utf8'), own);
  } catch {
    return { busy: 0, total: 0 };
  }
}

/** A reading every second, kept a minute: the busy share is the larger of
 *  the last ten seconds' and the last minute's (a run's own shards, starting
 *  together, load its cores within seconds; a minute's steady work counts as
 *  long as it lasts). */
export function cpuLoadSampler(readTicks = ownCpuTicks, now = Date.now) {
  const readings = [];
  const sample = () => {
    readings.push({ at: now(), ...readTicks() });
    while (readings.length > 2 && readings[1].at <= now() - 60000) readings.shift();
  };
  const since = (ms) => {
    const last = readings[readings.length - 1];
    const cut = last.at - ms;
    let first = readings[0];
    for (const r of readings) {
      if (r.at > cut) break;
      first = r;
    }
    return busyShare(first, last);
  };
  sample();
  return {
    sample,
    /** The own cores' busy share now. */
    share() {
      return readings.length < 2 ? 0 : Math.max(since(10000), since(60000));
    },
  };
}
