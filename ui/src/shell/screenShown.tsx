// Whether the screen a component sits in is the one shown. Panes that stay
// mounted once opened (the parties and groups panes) say so while another
// screen covers them; polls and loops inside read it and stop until the
// pane shows again, so a screen's work ends with it.
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';

const ScreenShownContext = createContext(true);

/** Marks `children` shown or not; inside a hidden screen, always hidden. */
export function ScreenShown({ shown, children }: { shown: boolean; children?: ReactNode }) {
  const outer = useContext(ScreenShownContext);
  return <ScreenShownContext.Provider value={outer && shown}>{children}</ScreenShownContext.Provider>;
}

/** True while the screen around the caller is the one shown. */
export function useScreenShown(): boolean {
  return useContext(ScreenShownContext);
}

/** Runs `onShownAgain` each time the screen around the caller shows again
 *  after another covered it (not when it first shows): what it shows may
 *  have changed meanwhile. */
export function useShownAgain(onShownAgain: () => void) {
  const shown = useScreenShown();
  const latest = useRef(onShownAgain);
  latest.current = onShownAgain;
  const wasShown = useRef(shown);
  useEffect(() => {
    if (shown && !wasShown.current) latest.current();
    wasShown.current = shown;
  }, [shown]);
}
