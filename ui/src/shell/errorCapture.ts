// Every client-side failure becomes an automatic bug report, once per 15 s
// for the same source, place and message.
import { shellApi } from './api';
import { framework } from './bridge';
import { useNavigationStore } from './stores/navigation';

export type ErrorSource = 'uncaught' | 'crash' | 'error_toast';

const lastSent = new Map<string, number>();
const DEDUPE_MS = 15_000;
let appVersion: string | null = null;
let versionAsked = false;

function askVersionOnce() {
  if (versionAsked) return;
  versionAsked = true;
  framework.appVersion().then((v) => (appVersion = v), () => undefined);
}

const cut = (s: string, n: number) => Array.from(s).slice(0, n).join('');

export function reportClientError(input: { source: ErrorSource; message: string; details?: string | null; page?: string; feature?: string }): void {
  try {
    askVersionOnce();
    const message = cut(String(input.message ?? '').trim(), 2000);
    if (!message) return;
    let page = input.page;
    let feature = input.feature;
    try {
      const nav = useNavigationStore.getState();
      page ??= nav.settingsOpen ? 'settings' : nav.scope || 'globe';
      feature ??= nav.settingsOpen ? 'settings' : nav.mainView || nav.navTab || nav.scope || '—';
    } catch {
      page ??= 'unknown';
      feature ??= '—';
    }
    page = cut(page, 160);
    feature = cut(feature, 160);
    const key = [input.source, page, feature, message].join('|');
    const now = Date.now();
    const previous = lastSent.get(key);
    if (previous !== undefined && now - previous < DEDUPE_MS) return;
    lastSent.set(key, now);
    shellApi
      .bugReport({ source: input.source, page, feature, message, details: input.details ?? null, appVersion })
      .catch(() => undefined);
  } catch {
    /* reporting never fails its caller */
  }
}

let installed = false;
export function installGlobalErrorCapture() {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.addEventListener('error', (ev: ErrorEvent) => {
    const err = ev.error as Error | undefined;
    const message = ev.message || err?.message || 'Erreur JS';
    const location = ev.filename ? [ev.filename, ev.lineno, ev.colno].filter((x) => x !== undefined && x !== '').join(':') : '';
    const parts = [err?.stack, location].filter(Boolean);
    reportClientError({ source: 'uncaught', message, details: parts.length ? parts.join('\n') : null });
  });
  window.addEventListener('unhandledrejection', (ev: PromiseRejectionEvent) => {
    const r = ev.reason;
    const message = r instanceof Error ? r.message : r === null || r === undefined ? 'Promesse rejetée' : String(r);
    reportClientError({ source: 'uncaught', message, details: r instanceof Error ? r.stack ?? null : null });
  });
}

export function resetErrorCaptureForTests() {
  lastSent.clear();
}
