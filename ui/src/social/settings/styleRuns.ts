// The name-style editor's model: one style per letter of the display name.
import { parseUsernameStyle, serializeUsernameStyle, type StyledChar } from '../../shell/kit/display';

export const STYLE_COLOURS = ['#ff3b3b', '#ff8c42', '#ffd166', '#3ddc84', '#00d9ff', '#4285f4', '#b48bff', '#ff5fb0', '#ffffff', '#94a3b8'];
export const isStyleColour = (c: string) => /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(c);

/** The letters of the name with the stored style, when its runs spell the name exactly. */
export function charsOf(name: string, stored: string | null | undefined): StyledChar[] {
  const letters = Array.from(name);
  const runs = parseUsernameStyle(stored);
  if (!runs || runs.map((r) => r.t).join('') !== name) return letters.map((ch) => ({ ch }));
  const out: StyledChar[] = [];
  for (const r of runs) for (const ch of Array.from(r.t)) out.push({ ch, c: r.c ?? null, b: !!r.b, i: !!r.i });
  return out;
}

/** The letters a change applies to: the selection, or every letter when none is selected. */
const targets = (chars: StyledChar[], selected: Set<number>) => (selected.size ? [...selected] : chars.map((_, i) => i));

export function applyColour(chars: StyledChar[], selected: Set<number>, colour: string | null): StyledChar[] {
  const t = new Set(targets(chars, selected));
  return chars.map((x, i) => (t.has(i) ? { ...x, c: colour } : x));
}

/** Bold or italic: on when not every targeted letter has it, else off. */
export function toggleFlag(chars: StyledChar[], selected: Set<number>, flag: 'b' | 'i'): StyledChar[] {
  const t = new Set(targets(chars, selected));
  const on = !chars.every((x, i) => !t.has(i) || x[flag]);
  return chars.map((x, i) => (t.has(i) ? { ...x, [flag]: on } : x));
}

export const styleText = (chars: StyledChar[]) => serializeUsernameStyle(chars);
