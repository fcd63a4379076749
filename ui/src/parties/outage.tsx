// The party screen's one line for an outage. Its columns read on their own
// (the channels, the open channel's messages, the members), and while the
// client or its database cannot be reached each of them fails with the same
// sentence: the screen says it once, above its columns, and each column
// keeps what it last showed. A column outside a party screen, and any other
// failure, still shows its own line.
import { createContext, useCallback, useContext, useEffect, useId, useState, type ReactNode } from 'react';
import { CommandFailure, errorText } from '../shell/bridge';

type Report = (from: string, failure: unknown) => void;
const OutageReport = createContext<Report | null>(null);

const isOutage = (e: unknown) => e instanceof CommandFailure && e.unreachable;

/** The party screen's columns inside, with the outage line above them
 *  while any of them last failed for want of the client or its database. */
export function PartyOutageLine({ children }: { children: ReactNode }) {
  const [failures, setFailures] = useState<ReadonlyMap<string, unknown>>(new Map());
  const report = useCallback<Report>((from, failure) => {
    setFailures((now) => {
      if (failure === null && !now.has(from)) return now;
      const next = new Map(now);
      if (failure === null) next.delete(from);
      else next.set(from, failure);
      return next;
    });
  }, []);
  const last = [...failures.values()].at(-1);
  return (
    <OutageReport.Provider value={report}>
      {last !== undefined && <p className="qzn-party-error" role="alert" dir="auto" data-testid="party-outage">{errorText(last)}</p>}
      {children}
    </OutageReport.Provider>
  );
}

/** A column's failure line: `show(e)` after a read that failed, `show(null)`
 *  after one that answered. Answers the text the column shows itself: none
 *  for an outage its party screen already tells. */
export function useColumnFailure(): [string | null, (failure: unknown) => void] {
  const report = useContext(OutageReport);
  const id = useId();
  const [text, setText] = useState<string | null>(null);
  // A column that goes (another channel opened) takes its report with it.
  useEffect(() => () => report?.(id, null), [report, id]);
  const show = useCallback((failure: unknown) => {
    const told = report !== null && isOutage(failure);
    report?.(id, told ? failure : null);
    setText(failure === null || told ? null : errorText(failure));
  }, [report, id]);
  return [text, show];
}
