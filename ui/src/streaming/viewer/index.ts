// The stream viewer shell: its store (opened by the hub and the studio) and
// the lazily loaded shell itself, mounted once by the app.
export { streamShell, useStreamShellStore, type StreamMeta } from './store';
