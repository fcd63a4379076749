// The bot-score histogram of the anti-abuse section folded into its three
// bands: slots 0–5 (scores 0–59) healthy, 6–8 (60–89) to review, 9–10 (90+)
// critical.
export function scoreBands(distribution: unknown): { healthy: number; review: number; critical: number } {
  const slots = Array.isArray(distribution) ? distribution.map((n) => (typeof n === 'number' && Number.isFinite(n) ? n : 0)) : [];
  const sum = (from: number, to: number) => slots.slice(from, to).reduce((s, n) => s + n, 0);
  return { healthy: sum(0, 6), review: sum(6, 9), critical: sum(9, slots.length) };
}
