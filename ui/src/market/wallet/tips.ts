// The tips sent from the wallet, for the areas that show them (the streaming
// area shows each as a stream alert): they listen from their index.ts, so the
// wallet never imports them.
export interface SentTip {
  user: string;
  amount: number;
  message: string;
}

const listeners = new Set<(tip: SentTip) => void>();

/** Calls `listener` with every tip sent from now on; answers how to stop. */
export function onTipSent(listener: (tip: SentTip) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Tells every listener of a tip just sent. */
export function tipSent(tip: SentTip) {
  for (const listener of listeners) listener(tip);
}
