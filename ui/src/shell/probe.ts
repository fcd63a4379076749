// Timing probe around every command call, readable from the console.
import { getTransport, setTransport, type Transport } from './bridge';

interface Row { count: number; total: number; max: number; samples: number[] }
const SLOW_MS = 400;

export function createProbe() {
  const table = new Map<string, Row>();
  let slow: { cmd: string; ms: number; at: number }[] = [];
  const record = (cmd: string, ms: number) => {
    const row = table.get(cmd) ?? { count: 0, total: 0, max: 0, samples: [] };
    row.count += 1;
    row.total += ms;
    row.max = Math.max(row.max, ms);
    if (row.samples.length < 200) row.samples.push(ms);
    table.set(cmd, row);
    if (ms >= SLOW_MS) {
      slow.push({ cmd, ms: Math.round(ms), at: Date.now() });
      if (slow.length > 500) slow = slow.slice(-500);
      console.warn(`[perf] ${cmd} a pris ${Math.round(ms)} ms (> ${SLOW_MS} ms)`);
    }
  };
  return {
    record,
    table: () => {
      const rows = [...table.entries()].map(([cmd, r]) => {
        const sorted = [...r.samples].sort((a, b) => a - b);
        const p95 = sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] : 0;
        return { cmd, appels: r.count, moy_ms: Math.round(r.total / r.count), p95_ms: Math.round(p95), max_ms: Math.round(r.max) };
      });
      rows.sort((a, b) => b.p95_ms - a.p95_ms);
      console.table(rows);
      return rows;
    },
    slow: () => [...slow].sort((a, b) => b.ms - a.ms),
    reset: () => {
      table.clear();
      slow = [];
    },
  };
}

export function installProbe() {
  const w = window as unknown as { __qznPerfInstalled?: boolean; __qznPerf?: ReturnType<typeof createProbe> };
  if (w.__qznPerfInstalled) return;
  w.__qznPerfInstalled = true;
  try {
    const probe = createProbe();
    const inner: Transport = getTransport();
    setTransport({
      listen: (e, h) => inner.listen(e, h),
      onState: inner.onState && ((h) => inner.onState!(h)),
      useKey: inner.useKey && ((key) => inner.useKey!(key)),
      invoke: (cmd, args) => {
        const start = performance.now();
        const done = () => probe.record(cmd, performance.now() - start);
        const p = inner.invoke(cmd, args);
        p.then(done, done);
        return p;
      },
    });
    w.__qznPerf = probe;
    console.info('[perf] sonde IPC active — tape __qznPerf.table() dans la console pour le rapport.');
  } catch {
    w.__qznPerfInstalled = false;
  }
}
