// The viewer shell's one mount point in the app: the player's chunk is
// fetched the first time a stream is opened.
import { lazy, Suspense } from 'react';
import { useStreamShellStore } from './store';

const StreamViewerShell = lazy(() => import('./StreamViewerShell'));

export function StreamViewerMount() {
  const open = useStreamShellStore((s) => s.isOpen);
  return open ? (
    <Suspense fallback={null}>
      <StreamViewerShell />
    </Suspense>
  ) : null;
}
