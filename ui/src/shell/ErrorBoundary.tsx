import { Component, type ErrorInfo, type ReactNode } from 'react';
import { reportClientError } from './errorCapture';
import { tr } from './i18n/tr';

interface Props { children: ReactNode; fallback?: ReactNode; onError?: (error: Error, info: ErrorInfo) => void }

export class ErrorBoundary extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    reportClientError({
      source: 'crash',
      message: error?.message || 'Erreur de rendu',
      details: [error?.stack, info.componentStack].filter(Boolean).join('\n') || null,
    });
    this.props.onError?.(error, info);
  }

  render() {
    if (!this.state.error) return this.props.children;
    if (this.props.fallback) return this.props.fallback;
    return (
      <div role="alert" className="qzn-error-box">
        <strong>{tr('errors.renderFailed', 'Une erreur est survenue')}</strong>
        <p>{this.state.error.message}</p>
        <button type="button" className="qzn-btn qzn-btn-secondary qzn-btn-sm" onClick={() => this.setState({ error: null })}>
          {tr('errors.renderRetry', 'Réessayer')}
        </button>
      </div>
    );
  }
}
