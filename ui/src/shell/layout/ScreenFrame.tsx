// Pieces every screen frames itself with: the page header, and the guard
// for features that need a desktop system.
import type { ReactNode } from 'react';
import { MonitorX } from 'lucide-react';
import { usePlatformCaps } from './platform';
import { tr } from '../i18n/tr';
import './frame.css';

export function PageHeader({ leading, icon, title, subtitle, right }: { leading?: ReactNode; icon?: ReactNode; title: ReactNode; subtitle?: ReactNode; right?: ReactNode }) {
  return (
    <header className="qzn-page-header">
      {leading}
      {icon && <span className="qzn-page-header-icon">{icon}</span>}
      <div>
        <h1>{title}</h1>
        {subtitle && <small>{subtitle}</small>}
      </div>
      {right && <div className="qzn-page-header-right">{right}</div>}
    </header>
  );
}

export function DesktopOnlyFallback({ feature, reason, action, alsoBlockWeb = false, children }: { feature: string; reason?: string; action?: ReactNode; alsoBlockWeb?: boolean; children?: ReactNode }) {
  const caps = usePlatformCaps();
  if (caps.kind === 'mobile' || (alsoBlockWeb && caps.kind === 'web')) {
    return (
      <div className="qzn-empty" data-testid="desktop-only">
        <MonitorX size={28} />
        <h3>{tr('layout.desktopOnlyTitle', '{{feature}} — desktop uniquement', { feature })}</h3>
        <p>{reason ?? tr('layout.desktopOnly', 'Cette fonctionnalité requiert des capacités système non disponibles sur mobile.')}</p>
        {action}
      </div>
    );
  }
  return <>{children}</>;
}
