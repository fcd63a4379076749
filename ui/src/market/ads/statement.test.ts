import { describe, expect, it } from 'vitest';
import type { StreamerTaxReport, TaxMonth } from '../api';
import { PAGE_BOTTOM, TOP, statementAmount, statementDate, statementFileName, statementLayout, statementPdf, statementRows, statementTier, type Step } from './statement';

const month = (m: number, total: number, over: Partial<TaxMonth> = {}): TaxMonth => ({
  month: m, adNetCents: total, donationGrossCents: 0, donationFeeCents: 0, donationQuenzoCents: 0, donationNetCents: 0,
  subGrossCents: 0, subFeeCents: 0, subQuenzoCents: 0, subNetCents: 0, totalNetCents: total, ...over,
});
const report = (months: TaxMonth[], over: Partial<StreamerTaxReport> = {}): StreamerTaxReport => ({
  year: 2026, pseudo: 'bibi', tier: 'contributor', months, adNetCents: 0, donationNetCents: 0, subNetCents: 0, totalNetCents: 0, payoutsPaidCents: 0, ...over,
});
const texts = (steps: Step[]) => steps.filter((s): s is Extract<Step, { op: 'text' }> => s.op === 'text');

describe('statement amounts and labels', () => {
  it.each([
    [0, '0,00 €'],
    [5, '0,05 €'],
    [123456, '1234,56 €'],
    [-250, '-2,50 €'],
  ])('%i cents read %s', (c, text) => expect(statementAmount(c)).toBe(text));

  it('dates, tiers and file names', () => {
    expect(statementDate(new Date(2027, 2, 5))).toBe('05 mars 2027');
    expect([statementTier('official'), statementTier('contributor'), statementTier('normal'), statementTier(null), statementTier('owner')]).toEqual(['Officiel', 'Contributeur', 'Normal', 'Normal', 'owner']);
    expect(statementFileName(2026, 'bibi')).toBe('quenzo-revenus-2026-bibi.pdf');
    expect(statementFileName(2026, '../x/y')).toBe('quenzo-revenus-2026-..-x-y.pdf');
  });
});

describe('statement rows', () => {
  it('keeps the months whose total net is not 0, with French names', () => {
    const rows = statementRows(report([month(1, 0), month(2, 1234, { donationNetCents: 100, subNetCents: 200, adNetCents: 934 }), month(12, -5)]));
    expect(rows).toEqual([
      { month: 'Février', ad: '9,34 €', donations: '1,00 €', subs: '2,00 €', total: '12,34 €' },
      { month: 'Décembre', ad: '-0,05 €', donations: '0,00 €', subs: '0,00 €', total: '-0,05 €' },
    ]);
  });

  it('says so when there is no row', () => {
    const t = texts(statementLayout(report([month(3, 0)]), new Date(2027, 0, 2)));
    expect(t.map((x) => x.text)).toContain('Aucun revenu enregistré en 2026.');
    expect(t.find((x) => x.text === 'Aucun revenu enregistré en 2026.')?.color).toEqual([120, 120, 120]);
  });

  it('lays the heading out from 56 and the table 24 below the last line', () => {
    const t = texts(statementLayout(report([month(1, 100)]), new Date(2027, 0, 2)));
    const at = (text: string) => t.find((x) => x.text.startsWith(text))!;
    expect(at('Qu3nzo — Récapitulatif fiscal')).toMatchObject({ y: 56, size: 20, bold: true, x: 48 });
    expect(at('Revenus créateur 2026')).toMatchObject({ y: 78, size: 13 });
    expect(at('Créateur : bibi   ·   Tier : Contributeur')).toMatchObject({ y: 104, size: 10 });
    expect(at('Édité le 02 janvier 2027')).toMatchObject({ y: 118 });
    expect(at('Mois')).toMatchObject({ y: 142, bold: true, color: [255, 255, 255] });
    expect(at('Janvier')).toMatchObject({ y: 164, size: 9.5 });
  });

  it('starts a new page with the header once a row would pass 740', () => {
    const many = Array.from({ length: 40 }, (_, i) => month((i % 12) + 1, 100));
    const steps = statementLayout(report(many), new Date(2027, 0, 2));
    const page = steps.findIndex((s) => s.op === 'page');
    expect(page).toBeGreaterThan(0);
    const before = texts(steps.slice(0, page)).filter((x) => x.size === 9.5);
    expect(Math.max(...before.map((x) => x.y))).toBeLessThanOrEqual(PAGE_BOTTOM);
    const after = texts(steps.slice(page + 1));
    expect(after[0]).toMatchObject({ text: 'Mois', y: TOP });
    expect(after.filter((x) => x.text === 'Total net')).toHaveLength(1);
    expect(after.find((x) => x.size === 9.5)?.y).toBe(TOP + 22);
    expect(texts(steps).filter((x) => x.size === 9.5 && x.x === 48)).toHaveLength(40);
  });

  it('draws a PDF document', () => {
    const bytes = statementPdf(report([month(1, 100)], { totalNetCents: 100 }), new Date(2027, 0, 2));
    expect(new TextDecoder().decode(bytes.slice(0, 5))).toBe('%PDF-');
  });
});
