// Shared UI kit: small, behaviour-first components every screen uses.
import { forwardRef, useEffect, useRef, useState, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';
import { Eye, EyeOff, Loader2, X } from 'lucide-react';

export function Spinner({ size = 16, label = 'Chargement' }: { size?: number; label?: string }) {
  return (
    <span role="status" aria-label={label} className="qzn-spinner" style={{ width: size, height: size }}>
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

type InputProps = InputHTMLAttributes<HTMLInputElement> & { label?: string; helperText?: string; error?: string | null; trailing?: ReactNode };

export const Input = forwardRef<HTMLInputElement, InputProps>(function Input({ label, helperText, error, id, trailing, className = '', ...rest }, ref) {
  const inputId = id ?? rest.name;
  return (
    <div className={`qzn-field ${className}`}>
      {label && (
        <div className="qzn-field-label">
          <label htmlFor={inputId}>{label}</label>
          {trailing}
        </div>
      )}
      <input ref={ref} id={inputId} aria-invalid={!!error} className="qzn-input" {...rest} />
      {error ? (
        <p className="qzn-field-error" role="alert">
          {error}
        </p>
      ) : helperText ? (
        <p className="qzn-field-help">{helperText}</p>
      ) : null}
    </div>
  );
});

export function PasswordInput(props: InputProps & { showLabel: string; hideLabel: string; below?: ReactNode }) {
  const [shown, setShown] = useState(false);
  const { showLabel, hideLabel, below, ...rest } = props;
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

export function EmptyState({ icon, title, description, action }: { icon?: ReactNode; title: string; description?: string; action?: ReactNode }) {
  return (
    <div className="qzn-empty">
      {icon}
      <h3>{title}</h3>
      {description && <p>{description}</p>}
      {action}
    </div>
  );
}

export function Dialog({ open, onClose, title, description, children, footer, closeOnBackdrop = true, size = 'md' }: {
  open: boolean; onClose: () => void; title?: string; description?: string; children?: ReactNode; footer?: ReactNode; closeOnBackdrop?: boolean; size?: 'sm' | 'md' | 'lg' | 'xl';
}) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement as HTMLElement | null;
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    const first = panel.current?.querySelector<HTMLElement>('input, textarea, select, button:not([data-close]), [tabindex]:not([tabindex="-1"])');
    first?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.body.style.overflow = overflow;
      previous?.focus?.();
    };
  }, [open, onClose]);
  if (!open) return null;
  return (
    <div className="qzn-dialog-backdrop" onMouseDown={(e) => closeOnBackdrop && e.target === e.currentTarget && onClose()}>
      <div ref={panel} role="dialog" aria-modal="true" aria-label={title} className={`qzn-dialog qzn-dialog-${size}`}>
        <header>
          {title && <h2>{title}</h2>}
          <button type="button" data-close aria-label="Fermer la fenêtre" className="qzn-icon-btn qzn-icon-ghost" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        {description && <p className="qzn-dialog-desc">{description}</p>}
        <div className="qzn-dialog-body">{children}</div>
        {footer && <footer>{footer}</footer>}
      </div>
    </div>
  );
}

/** "{count}/{max}" with warning and danger colours. */
export function CharacterCounter({ value, max, warnThreshold = 80 }: { value: string | number; max: number; warnThreshold?: number }) {
  const count = typeof value === 'number' ? value : Array.from(value).length;
  const tone = count > max ? 'danger' : count >= (max * warnThreshold) / 100 ? 'warning' : '';
  return <span className={`qzn-counter ${tone}`}>{`${count}/${max}`}</span>;
}

export function CountBadge({ count, max = 99 }: { count: number; max?: number }) {
  if (count <= 0) return null;
  return <span className="qzn-count-badge">{count > max ? `${max}+` : count}</span>;
}
