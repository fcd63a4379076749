// Shared UI kit: small, behaviour-first components every screen uses.
import { lazy, Suspense } from 'react';
import type { SafeHtmlProps } from './SafeHtml';
import './kit.css';

export * from './base';
export * from './controls';
export * from './people';
export * from './badges';
export { ReportButton, ReportDialog, sendReport, type ReportTarget, type ReportTriggerVariant } from './report';
export { Starfield } from './Starfield';
export { burstAt, burstFrom, haptic, HAPTIC_PATTERNS, type BurstKind, type HapticPattern } from './effects';
export { resolveAvatarUrl, resolveGroupIconUrl, flagEmoji, countryCode, countryNameFr, parseUsernameStyle, serializeUsernameStyle, sanitizeHtml, sanitizeStyledHtml, sanitizeForumHtml, htmlToPlainText } from './display';

const SafeHtmlChunk = lazy(() => import('./SafeHtml'));

/** Sanitised user HTML; the sanitising view loads on first use. */
export function SafeHtml(props: SafeHtmlProps) {
  return (
    <Suspense fallback={null}>
      <SafeHtmlChunk {...props} />
    </Suspense>
  );
}
