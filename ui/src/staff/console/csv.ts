// The local action log as a CSV file: id, ts_iso, kind, actor, target, summary.
import type { LogEntry } from './stores';

const cell = (v: string) => (/[",\n\r]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);

export function auditCsv(entries: LogEntry[]): string {
  const lines = ['id,ts_iso,kind,actor,target,summary'];
  for (const e of entries) lines.push([e.id, new Date(e.ts).toISOString(), e.kind, e.actor, e.target ?? '', e.summary].map(cell).join(','));
  return `${lines.join('\n')}\n`;
}

const pad = (n: number) => String(n).padStart(2, '0');
export const auditCsvName = (d: Date) =>
  `qu3nzo-audit-${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}-${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}.csv`;
