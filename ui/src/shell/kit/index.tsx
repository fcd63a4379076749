// Shared UI kit: small, behaviour-first components every screen uses.
import { forwardRef, lazy, Suspense, useEffect, useId, useRef, useState, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Eye, EyeOff, Loader2, X } from 'lucide-react';
import type { SafeHtmlProps } from './SafeHtml';
import './kit.css';

export * from './controls';
export * from './people';
export * from './badges';
export { Starfield } from './Starfield';
export { burstAt, burstFrom, haptic, HAPTIC_PATTERNS, type BurstKind, type HapticPattern } from './effects';
export { resolveAvatarUrl, resolveGroupIconUrl, flagEmoji, countryCode, countryNameFr, parseUsernameStyle, serializeUsernameStyle, htmlToPlainText } from './display';

const SafeHtmlChunk = lazy(() => import('./SafeHtml'));

/** Sanitised user HTML; the sanitising view loads on first use. */
export function SafeHtml(props: SafeHtmlProps) {
  return (
    <Suspense fallback={null}>
      <SafeHtmlChunk {...props} />
    </Suspense>
  );
}
export function Spinner({ size = 16, label }: { size?: number; label?: string }) {
  const { t } = useTranslation();
  return (
    <span role="status" aria-label={label ?? t('kit.loading', 'Chargement')} className="qzn-spinner" style={{ width: size, height: size }}>
      <Loader2 size={size} />
    </span>
  );
}

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: 'primary' | 'secondary' | 'ghost' | 'danger';
  size?: 'sm' | 'md' | 'lg';
  loading?: boolean;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
  fullWidth?: boolean;
};

export function Button({ variant = 'primary', size = 'md', loading, leftIcon, rightIcon, fullWidth, type = 'button', disabled, children, className = '', ...rest }: ButtonProps) {
  return (
    <button type={type} disabled={disabled || loading} className={`qzn-btn qzn-btn-${variant} qzn-btn-${size} ${fullWidth ? 'qzn-full' : ''} ${className}`} {...rest}>
      {loading ? <Spinner size={14} /> : leftIcon}
      <span>{children}</span>
      {rightIcon}
    </button>
  );
}

export function IconButton({ label, variant = 'panel', children, className = '', ...rest }: ButtonHTMLAttributes<HTMLButtonElement> & { label: string; variant?: 'panel' | 'primary' | 'ghost' }) {
  return (
    <button type="button" aria-label={label} title={label} className={`qzn-icon-btn qzn-icon-${variant} ${className}`} {...rest}>
      {children}
    </button>
  );
}

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> & {
  label?: string;
  helperText?: string;
  error?: string | null;
  /** Shown next to the label (e.g. a "forgotten?" link). */
  trailing?: ReactNode;
  leftIcon?: ReactNode;
  rightIcon?: ReactNode;
  inputSize?: 'sm' | 'md' | 'lg';
  fullWidth?: boolean;
};

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input(
  { label, helperText, error, id, trailing, leftIcon, rightIcon, inputSize = 'md', fullWidth = true, className = '', ...rest },
  ref,
) {
  const fallbackId = useId();
  const inputId = id ?? rest.name ?? fallbackId;
  const noteId = `${inputId}-note`;
  const note = error || helperText;
  return (
    <div className={`qzn-field ${fullWidth ? 'qzn-full' : 'qzn-inline'} ${className}`}>
      {label && (
        <div className="qzn-field-label">
          <label htmlFor={inputId}>{label}</label>
          {trailing}
        </div>
      )}
      <div className={`qzn-input-wrap ${leftIcon ? 'has-left' : ''} ${rightIcon ? 'has-right' : ''}`}>
        {leftIcon && <span className="qzn-input-icon left">{leftIcon}</span>}
        <input ref={ref} id={inputId} aria-invalid={!!error} aria-describedby={note ? noteId : undefined} className={`qzn-input qzn-input-${inputSize}`} {...rest} />
        {rightIcon && <span className="qzn-input-icon right">{rightIcon}</span>}
      </div>
      {error ? (
        <p className="qzn-field-error" role="alert" id={noteId}>
          {error}
        </p>
      ) : helperText ? (
        <p className="qzn-field-help" id={noteId}>{helperText}</p>
      ) : null}
    </div>
  );
});

export function PasswordInput(props: InputProps & { showLabel?: string; hideLabel?: string; below?: ReactNode }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  const { showLabel = t('kit.showPassword', 'Afficher le mot de passe'), hideLabel = t('kit.hidePassword', 'Masquer le mot de passe'), below, ...rest } = props;
  return (
    <div className="qzn-password">
      <Input type={shown ? 'text' : 'password'} placeholder="••••••••" {...rest} />
      <button type="button" className="qzn-password-toggle" aria-label={shown ? hideLabel : showLabel} onClick={() => setShown(!shown)}>
        {shown ? <EyeOff size={16} /> : <Eye size={16} />}
      </button>
      {below}
    </div>
  );
}

export function EmptyState({ icon, title, description, hint, action }: { icon?: ReactNode; title: string; description?: string; hint?: string; action?: ReactNode }) {
  return (
    <div className="qzn-empty">
      {icon}
      <h3>{title}</h3>
      {description && <p>{description}</p>}
      {hint && <kbd className="qzn-empty-hint">{hint}</kbd>}
      {action}
    </div>
  );
}

/** In place of a list or a figure whose read failed: why, never a claim that
 *  there is nothing (nothing is known then). The screen reads again once
 *  calls answer again (`useReloadWhenBack`). */
export function ReadFailure({ reason, title, testId }: { reason: string; title?: string; testId: string }) {
  const { t } = useTranslation();
  return (
    <div role="alert" data-testid={testId}>
      <EmptyState title={title ?? t('kit.readFailed', 'Lecture impossible')} description={reason} />
    </div>
  );
}

// Open dialogs in the order they opened. Escape belongs to the dialog that
// holds the focus, else to the last one opened.
const openDialogs: object[] = [];
const dialogPanels = new Map<object, HTMLElement>();

function escapeOwner(target: EventTarget | null): object | undefined {
  if (target instanceof Node) for (const [owner, panel] of dialogPanels) if (panel.contains(target)) return owner;
  return openDialogs[openDialogs.length - 1];
}

/** Escape pressed inside an open menu, an expanded list or a field that
 *  closes on Escape (marked `data-own-escape`) is theirs to handle. */
const escapeHandledInside = (target: EventTarget | null) =>
  target instanceof Element && !!target.closest('[role="menu"], [role="combobox"][aria-expanded="true"], [role="listbox"], [data-own-escape]');

const FOCUS_ORDER = ['input', 'textarea', 'select', 'button:not([data-close])', 'a[href], [tabindex]:not([tabindex="-1"]), [contenteditable="true"]'];

function firstFocusable(root: HTMLElement): HTMLElement | null {
  for (const sel of FOCUS_ORDER) {
    const found = Array.from(root.querySelectorAll<HTMLElement>(sel)).find((el) => !(el as HTMLInputElement).disabled && (el as HTMLInputElement).type !== 'hidden');
    if (found) return found;
  }
  return null;
}

export function Dialog({ open, onClose, title, description, children, footer, closeOnBackdrop = true, size = 'md' }: {
  open: boolean; onClose: () => void; title?: string; description?: string; children?: ReactNode; footer?: ReactNode; closeOnBackdrop?: boolean; size?: 'sm' | 'md' | 'lg' | 'xl';
}) {
  const { t } = useTranslation();
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descId = useId();
  // The latest onClose, so a parent re-rendering with a new function does not
  // re-run the open/close effect (which would move the focus while typing).
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    if (panel.current) (firstFocusable(panel.current) ?? panel.current).focus();
    const me = {};
    openDialogs.push(me);
    if (panel.current) dialogPanels.set(me, panel.current);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || escapeOwner(e.target) !== me || escapeHandledInside(e.target)) return;
      e.stopPropagation();
      e.preventDefault();
      closeRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      openDialogs.splice(openDialogs.indexOf(me), 1);
      dialogPanels.delete(me);
      document.body.style.overflow = overflow;
      previous?.focus?.();
    };
  }, [open]);
  if (!open) return null;
  return createPortal(
    <div className="qzn-dialog-backdrop" onMouseDown={(e) => closeOnBackdrop && e.target === e.currentTarget && onClose()}>
      <div ref={panel} role="dialog" aria-modal="true" aria-labelledby={title ? titleId : undefined} aria-describedby={description ? descId : undefined} tabIndex={-1} className={`qzn-dialog qzn-dialog-${size}`}>
        <header>
          {title && <h2 id={titleId}>{title}</h2>}
          <button type="button" data-close aria-label={t('kit.closeDialog', 'Fermer la fenêtre')} title={t('kit.closeDialog', 'Fermer la fenêtre')} className="qzn-icon-btn qzn-icon-ghost" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        {description && <p className="qzn-dialog-desc" id={descId}>{description}</p>}
        <div className="qzn-dialog-body">{children}</div>
        {footer && <footer>{footer}</footer>}
      </div>
    </div>,
    document.body,
  );
}

/** "{count}/{max}" with warning and danger colours. */
export function CharacterCounter({ value, max, warnThreshold = 80 }: { value: string | number; max: number; warnThreshold?: number }) {
  const count = typeof value === 'number' ? value : Array.from(value).length;
  const tone = count > max ? 'danger' : count >= (max * warnThreshold) / 100 ? 'warning' : '';
  return <span className={`qzn-counter ${tone}`}>{`${count}/${max}`}</span>;
}

/** A count ("99+" above the maximum), or a plain dot when `dot` is set. */
export function CountBadge({ count, max = 99, dot = false }: { count: number; max?: number; dot?: boolean }) {
  const { t } = useTranslation();
  if (dot) return count > 0 ? <span className="qzn-count-badge qzn-count-dot" role="status" aria-label={t('kit.notification', 'Notification')} /> : null;
  if (count <= 0) return null;
  return <span className="qzn-count-badge">{count > max ? `${max}+` : count}</span>;
}
