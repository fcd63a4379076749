// A notice one area gives and others listen to from their index.ts, so that
// the area giving it never imports them.
export interface Signal<T> {
  /** Calls `listener` with every value told from now on; answers how to stop. */
  listen(listener: (value: T) => void): () => void;
  /** Tells every listener of `value`. */
  tell(value: T): void;
}

export function signal<T>(): Signal<T> {
  const listeners = new Set<(value: T) => void>();
  return {
    listen: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    tell: (value) => {
      for (const listener of listeners) listener(value);
    },
  };
}
