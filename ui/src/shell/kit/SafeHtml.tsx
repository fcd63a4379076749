// User HTML shown after sanitising. Loaded on demand as its own chunk.
import type { ElementType, ReactNode } from 'react';
import { sanitizeForumHtml, sanitizeHtml } from './sanitize';

export interface SafeHtmlProps {
  html: string | null | undefined;
  className?: string;
  as?: ElementType;
  fallback?: ReactNode;
  variant?: 'default' | 'forum';
}

export default function SafeHtml({ html, className, as: Tag = 'div', fallback = null, variant = 'default' }: SafeHtmlProps) {
  const clean = (variant === 'forum' ? sanitizeForumHtml : sanitizeHtml)(html ?? '');
  if (!clean.trim()) return <>{fallback}</>;
  // Written by a user in any script: it keeps its own direction.
  return <Tag dir="auto" className={className} dangerouslySetInnerHTML={{ __html: clean }} />;
}
