import { describe, expect, it } from 'vitest';
import { auditCsv, auditCsvName } from './csv';

describe('audit CSV', () => {
  it('writes the header and quotes cells that need it', () => {
    const csv = auditCsv([
      { id: 'au-1', ts: Date.UTC(2026, 0, 2, 3, 4, 5), kind: 'report', actor: 'self', target: null, summary: 'plain' },
      { id: 'au-2', ts: 0, kind: 'misc', actor: 'self', target: 'demo-x', summary: 'a, "quoted"\nline' },
    ]);
    expect(csv).toBe('id,ts_iso,kind,actor,target,summary\nau-1,2026-01-02T03:04:05.000Z,report,self,,plain\nau-2,1970-01-01T00:00:00.000Z,misc,self,demo-x,"a, ""quoted""\nline"\n');
  });

  it('names the file after the date and time', () => {
    expect(auditCsvName(new Date(2026, 11, 28, 1, 2, 3))).toBe('qu3nzo-audit-20261228-010203.csv');
  });
});
