// The tips sent from the wallet, for the areas that show them (the streaming
// area shows each as a stream alert): they listen from their index.ts, so the
// wallet never imports them.
import { signal } from '../../shell/signal';

export interface SentTip {
  user: string;
  amount: number;
  message: string;
}

const tips = signal<SentTip>();

/** Calls `listener` with every tip sent from now on; answers how to stop. */
export const onTipSent = tips.listen;

/** Tells every listener of a tip just sent. */
export const tipSent = tips.tell;
