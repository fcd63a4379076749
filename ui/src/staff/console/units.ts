// Sizes in o, Ko, Mo, Go, To (powers of 1024): one decimal below 100, none
// from 100 up or for plain bytes; an unknown (negative) size is a dash.
const UNITS = ['o', 'Ko', 'Mo', 'Go', 'To'] as const;

export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '—';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || value >= 100 ? 0 : 1;
  return `${value.toFixed(digits).replace('.', ',')} ${UNITS[unit]}`;
}
