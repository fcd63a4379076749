// The yearly revenue statement: an A4 portrait page measured in points, in
// Helvetica. The layout is computed as a list of drawing steps first (pages,
// texts, bands, rules), so its rows and page breaks can be checked without a
// PDF reader; `statementPdf` then replays the steps with jsPDF.
import { jsPDF } from 'jspdf';
import type { StreamerTaxReport } from '../api';

export const PAGE_WIDTH = 595.28;
export const MARGIN = 48;
export const TOP = 56;
export const PAGE_BOTTOM = 740;
const RIGHT = PAGE_WIDTH - MARGIN;
const ROW_GAP = 18;

export const MONTHS_FR = ['Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin', 'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre'];

/** Cents as "1234,50 €": two decimals, a decimal comma, no thousands separator. */
export function statementAmount(cents: number): string {
  const n = Number(cents) || 0;
  const sign = n < 0 ? '-' : '';
  const abs = Math.abs(n);
  return `${sign}${Math.floor(abs / 100)},${String(abs % 100).padStart(2, '0')} €`;
}

/** "05 mars 2027". */
export const statementDate = (d: Date) => `${String(d.getDate()).padStart(2, '0')} ${MONTHS_FR[d.getMonth()].toLowerCase()} ${d.getFullYear()}`;

export function statementTier(tier: string | null | undefined): string {
  if (tier === 'official') return 'Officiel';
  if (tier === 'contributor') return 'Contributeur';
  if (!tier || tier === 'normal') return 'Normal';
  return tier;
}

/** The file name the save dialog proposes; path separators in the pseudo
 *  would point elsewhere than the chosen folder, so they become dashes. */
export const statementFileName = (year: number, pseudo: string) => `quenzo-revenus-${year}-${pseudo.replace(/[\\/:*?"<>|]/g, '-')}.pdf`;

export type Rgb = [number, number, number];
export type Step =
  | { op: 'page' }
  | { op: 'text'; text: string; x: number; y: number; size: number; bold?: boolean; color: Rgb; align?: 'right'; maxWidth?: number }
  | { op: 'band'; x: number; y: number; w: number; h: number; color: Rgb }
  | { op: 'rule'; x1: number; x2: number; y: number; color: Rgb };

const grey = (v: number): Rgb => [v, v, v];
const BLACK = grey(0);
const WHITE = grey(255);
const COLUMNS = [MARGIN + 150, MARGIN + 250, MARGIN + 360, RIGHT];

export interface StatementRow { month: string; ad: string; donations: string; subs: string; total: string }

/** One row per month whose total net is not 0, in the report's order. */
export function statementRows(report: StreamerTaxReport): StatementRow[] {
  return (report.months ?? [])
    .filter((m) => (Number(m.totalNetCents) || 0) !== 0)
    .map((m) => ({
      month: MONTHS_FR[m.month - 1] ?? String(m.month),
      ad: statementAmount(m.adNetCents),
      donations: statementAmount(m.donationNetCents),
      subs: statementAmount(m.subNetCents),
      total: statementAmount(m.totalNetCents),
    }));
}

export function statementLayout(report: StreamerTaxReport, today: Date): Step[] {
  const steps: Step[] = [];
  const text = (t: string, x: number, y: number, size: number, color: Rgb, more: Partial<Extract<Step, { op: 'text' }>> = {}) =>
    steps.push({ op: 'text', text: t, x, y, size, color, ...more });
  const header = (y: number) => {
    steps.push({ op: 'band', x: MARGIN - 8, y: y - 14, w: RIGHT - MARGIN + 16, h: 20, color: [30, 30, 34] });
    text('Mois', MARGIN, y, 9, WHITE, { bold: true });
    ['Publicité', 'Dons', 'Abos chaîne', 'Total net'].forEach((label, i) => text(label, COLUMNS[i], y, 9, WHITE, { bold: true, align: 'right' }));
  };

  let y = TOP;
  text('Qu3nzo — Récapitulatif fiscal', MARGIN, y, 20, BLACK, { bold: true });
  y += 22;
  text(`Revenus créateur ${report.year}`, MARGIN, y, 13, grey(90));
  y += 26;
  text(`Créateur : ${report.pseudo}   ·   Tier : ${statementTier(report.tier)}`, MARGIN, y, 10, grey(100));
  y += 14;
  text(`Édité le ${statementDate(today)}   ·   Montants nets perçus, après frais Stripe et commission Qu3nzo.`, MARGIN, y, 10, grey(100));
  y += 24;
  header(y);
  y += 22;

  const rows = statementRows(report);
  if (rows.length === 0) {
    text(`Aucun revenu enregistré en ${report.year}.`, MARGIN, y, 9.5, grey(120));
    y += ROW_GAP;
  }
  for (const row of rows) {
    if (y > PAGE_BOTTOM) {
      steps.push({ op: 'page' });
      y = TOP;
      header(y);
      y += 22;
    }
    text(row.month, MARGIN, y, 9.5, BLACK);
    [row.ad, row.donations, row.subs].forEach((v, i) => text(v, COLUMNS[i], y, 9.5, BLACK, { align: 'right' }));
    text(row.total, RIGHT, y, 9.5, BLACK, { bold: true, align: 'right' });
    y += ROW_GAP;
  }

  // The totals block (about 130 points) stays whole on one page.
  if (y + 130 > PAGE_BOTTOM + 60) {
    steps.push({ op: 'page' });
    y = TOP;
  }
  const ruleY = y - 8;
  steps.push({ op: 'rule', x1: MARGIN, x2: RIGHT, y: ruleY, color: grey(200) });
  y = ruleY + 12;
  text('Total', MARGIN, y, 10, BLACK, { bold: true });
  [report.adNetCents, report.donationNetCents, report.subNetCents, report.totalNetCents].forEach((c, i) =>
    text(statementAmount(c), COLUMNS[i], y, 10, BLACK, { bold: true, align: 'right' }));
  y += 30;
  steps.push({ op: 'band', x: MARGIN - 8, y: y - 18, w: RIGHT - MARGIN + 16, h: 56, color: [244, 244, 246] });
  text(`Total net perçu ${report.year} :`, MARGIN, y, 13, BLACK, { bold: true });
  text(statementAmount(report.totalNetCents), RIGHT, y, 13, BLACK, { bold: true, align: 'right' });
  text('Payouts encaissés :', MARGIN, y + 22, 10, BLACK);
  text(statementAmount(report.payoutsPaidCents), RIGHT, y + 22, 10, BLACK, { align: 'right' });
  y += 66;
  text(
    'Montants en HT. TVA collectée et reversée par Qu3nzo (entité émettrice). Document à conserver pour votre déclaration (micro-BIC ou régime applicable).',
    MARGIN, y, 8, grey(130), { maxWidth: RIGHT - MARGIN },
  );
  return steps;
}

/** The statement as PDF bytes. */
export function statementPdf(report: StreamerTaxReport, today: Date = new Date()): Uint8Array {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait' });
  for (const s of statementLayout(report, today)) {
    if (s.op === 'page') doc.addPage();
    else if (s.op === 'band') {
      doc.setFillColor(...s.color);
      doc.rect(s.x, s.y, s.w, s.h, 'F');
    } else if (s.op === 'rule') {
      doc.setDrawColor(...s.color);
      doc.line(s.x1, s.y, s.x2, s.y);
    } else {
      doc.setFont('helvetica', s.bold ? 'bold' : 'normal');
      doc.setFontSize(s.size);
      doc.setTextColor(...s.color);
      const lines = s.maxWidth ? (doc.splitTextToSize(s.text, s.maxWidth) as string[]) : s.text;
      doc.text(lines, s.x, s.y, s.align ? { align: s.align } : undefined);
    }
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
