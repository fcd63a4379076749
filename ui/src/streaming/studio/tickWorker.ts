// The frame clock of the compositor: a worker's timer keeps ticking while the
// window is hidden, when the page's own timers and animation frames slow
// down. The worker is built from this inline script.
export const TICK_WORKER_SOURCE = `
let timer = null;
self.onmessage = (e) => {
  const d = e.data || {};
  if (d.type === 'start') {
    if (timer) clearInterval(timer);
    const every = typeof d.intervalMs === 'number' && d.intervalMs > 0 ? d.intervalMs : 16;
    timer = setInterval(() => self.postMessage({ type: 'tick' }), every);
  } else if (d.type === 'stop') {
    if (timer) clearInterval(timer);
    timer = null;
  }
};
`;
