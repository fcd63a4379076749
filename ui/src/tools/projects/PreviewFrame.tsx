// A preview frame fed by a form post: the client answers the posted page
// under a sandboxed policy of its own, so the previewed page's inline styles
// and script run there while the app's own policy never reaches them.
import { useEffect, useId, useRef, type Ref } from 'react';
import { takeLaunchKey } from '../../shell/bridge';

const IN_TESTS = typeof navigator !== 'undefined' && /jsdom/i.test(navigator.userAgent);

export function PreviewFrame({ document, sandbox, title, testId, frameRef, onLoad }: {
  document: string; sandbox: string; title: string; testId?: string; frameRef?: Ref<HTMLIFrameElement>; onLoad?: () => void;
}) {
  const name = `qzn-preview-${useId().replace(/[^\w-]/g, '')}`;
  const form = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (!IN_TESTS && document) form.current?.submit();
  }, [document]);
  return (
    <>
      <iframe ref={frameRef} name={name} className="qzn-pe-preview" title={title} sandbox={sandbox} data-testid={testId} onLoad={onLoad} />
      <form ref={form} method="post" action={`/editor-preview?key=${encodeURIComponent(takeLaunchKey())}`} target={name} hidden>
        <input type="hidden" name="document" value={document} readOnly data-testid={testId ? `${testId}-document` : undefined} />
      </form>
    </>
  );
}
