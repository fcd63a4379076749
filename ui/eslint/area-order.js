// The one order of the areas both halves share (scripts/lib/area-order.txt):
// the front end's column, as a rank per folder of ui/src/. An area may import
// its own files and those of a lower rank, never a higher one.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ORDER_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../scripts/lib/area-order.txt');

/** The front-end areas by rank, lowest first. */
export function frontAreaOrder(text = readFileSync(ORDER_FILE, 'utf8')) {
  const ranks = new Map();
  let rank = 0;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    const [, front] = line.split(/\s+/);
    if (front && front !== '-') ranks.set(front, rank);
    rank++;
  }
  return ranks;
}

/** Whether area `from` may import area `to` under `ranks` (unknown areas may
 *  not: every folder of ui/src/ that is an area has its line). */
export function mayImport(ranks, from, to) {
  if (from === to) return true;
  const a = ranks.get(from), b = ranks.get(to);
  return a !== undefined && b !== undefined && b < a;
}
