// Reading a scoreboard from the words the OCR helper found on a screenshot:
// words grouped into lines by height, then the numbers of each line read as
// a CS2 or a Rocket League row.
import type { Cs2ScoreRow, RlScoreRow } from './stores/gameActivity';

export interface OcrWord { text: string; bbox: { x0: number; y0: number } }
export type OcrResult =
  | { success: true; words: OcrWord[]; debug?: { textPreview?: string } }
  | { success: false; error: 'ocr_not_available' | 'sidecar_exit_error' | 'empty_output' | 'exception'; detail: string };

const ROW_GAP = 20;

/** The words of the answer that carry a text and a box; anything else is
 *  dropped, so a malformed answer reads as no word. */
export function wordsOf(value: unknown): OcrWord[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((w) => {
    const text = w && typeof w.text === 'string' ? w.text : null;
    const x0 = Number(w?.bbox?.x0);
    const y0 = Number(w?.bbox?.y0);
    return text !== null && Number.isFinite(x0) && Number.isFinite(y0) ? [{ text, bbox: { x0, y0 } }] : [];
  });
}

/** Lines of text: words sorted by height, a new line whenever a word sits
 *  more than 20 px from the last word of the current line, each line read
 *  left to right. */
export function textRows(words: OcrWord[]): string[] {
  const sorted = [...words].sort((a, b) => a.bbox.y0 - b.bbox.y0);
  const rows: OcrWord[][] = [];
  for (const w of sorted) {
    const row = rows.at(-1);
    const last = row?.at(-1);
    if (row && last && Math.abs(w.bbox.y0 - last.bbox.y0) <= ROW_GAP) row.push(w);
    else rows.push([w]);
  }
  return rows.map((r) => r.sort((a, b) => a.bbox.x0 - b.bbox.x0).map((w) => w.text).join(' '));
}

const isInt = (s: string) => /^-?\d+$/.test(s);
const ints = (text: string) => text.split(/\s+/).filter(isInt).map(Number);

/** CS2: a line with three integers or more gives kills, assists, deaths and
 *  the fourth as score (null without one). */
export function cs2Rows(lines: string[]): Cs2ScoreRow[] {
  return lines.flatMap((rawText) => {
    const n = ints(rawText);
    return n.length >= 3 ? [{ rawText, kills: n[0], assists: n[1], deaths: n[2], score: n.length > 3 ? n[3] : null }] : [];
  });
}

/** Rocket League: a line with six integers or more takes the last six; the
 *  player is the words before the first number, else "Joueur k". */
export function rlRows(lines: string[]): RlScoreRow[] {
  const out: RlScoreRow[] = [];
  for (const rawText of lines) {
    const n = ints(rawText);
    if (n.length < 6) continue;
    const [score, goals, assists, saves, shots, demos] = n.slice(-6);
    const words = rawText.split(/\s+/).filter(Boolean);
    const first = words.findIndex(isInt);
    const name = words.slice(0, first < 0 ? 0 : first).join(' ');
    out.push({ rawText, playerName: name || `Joueur ${out.length + 1}`, score, goals, assists, saves, shots, demos });
  }
  return out;
}

/** The helper's standard output read as its answer. */
export function readOcrOutput(code: number | null, stdout: string, stderr: string): OcrResult {
  if (code !== 0) return { success: false, error: 'sidecar_exit_error', detail: stderr.trim() || `Exit code ${code}` };
  if (!stdout.trim()) return { success: false, error: 'empty_output', detail: '' };
  try {
    const v = JSON.parse(stdout) as { success?: unknown; words?: unknown; debug?: { textPreview?: unknown } };
    const preview = typeof v?.debug?.textPreview === 'string' ? v.debug.textPreview : '';
    return v?.success === true ? { success: true, words: wordsOf(v.words), debug: { textPreview: preview } } : { success: false, error: 'exception', detail: 'success=false' };
  } catch (e) {
    return { success: false, error: 'exception', detail: String(e) };
  }
}
