// The staff financial report of one year as a PDF: the revenue per source
// and the totals, amounts in euros.
import { jsPDF } from 'jspdf';
import type { PlatformTaxReport } from '../../market/api';
import { statementAmount } from '../../market/ads/statement';

export const financeReportName = (year: number) => `qu3nzo-rapport-financier-${year}.pdf`;

export function financeReportPdf(report: PlatformTaxReport): Uint8Array {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait' });
  let y = 56;
  doc.setFontSize(16);
  doc.text(`Qu3nzo · Rapport financier ${report.year}`, 48, y);
  doc.setFontSize(10);
  y += 28;
  doc.text('Source', 48, y);
  doc.text('Brut', 220, y);
  doc.text('Frais Stripe', 300, y);
  doc.text('Qu3nzo', 390, y);
  doc.text('Créateurs', 470, y);
  const total = { source: 'Total', grossCents: report.grossCents, stripeFeeCents: report.stripeFeeCents, quenzoCents: report.quenzoCents, creatorCents: report.creatorCents };
  for (const s of [...report.sources, total]) {
    y += 18;
    doc.text(s.source, 48, y);
    doc.text(statementAmount(s.grossCents), 220, y);
    doc.text(statementAmount(s.stripeFeeCents), 300, y);
    doc.text(statementAmount(s.quenzoCents), 390, y);
    doc.text(statementAmount(s.creatorCents), 470, y);
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
