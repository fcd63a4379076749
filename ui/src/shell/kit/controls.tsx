// Interactive pieces of the kit: tooltip, skeleton, text areas, dropdown
// menu, tabs, autocomplete, chips and the date block.
import {
  forwardRef,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
  type TextareaHTMLAttributes,
} from 'react';
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { breakpointOf } from './breakpoints';
import { dateBlockParts } from './display';

/** Closes an open menu or popover the usual way: Escape, or a press outside
 *  `root` (its trigger included in `root`, so the trigger's own click still
 *  toggles it). */
export function useDismiss(open: boolean, root: RefObject<HTMLElement | null>, close: () => void) {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      closeRef.current();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [open, root]);
}

/** A horizontal arrow key as read in the page's direction: right to left,
 *  ArrowLeft moves forward (to the next entry) and ArrowRight back. */
export function readingKey(key: string): string {
  if (typeof document === 'undefined' || document.documentElement.dir !== 'rtl') return key;
  return key === 'ArrowLeft' ? 'ArrowRight' : key === 'ArrowRight' ? 'ArrowLeft' : key;
}

/** Next index for a navigation key over the enabled entries, or null when the key does not move. */
export function moveIndex(enabled: readonly boolean[], current: number, key: string, axis: 'vertical' | 'horizontal' = 'vertical'): number | null {
  const idx = enabled.map((e, i) => (e ? i : -1)).filter((i) => i >= 0);
  if (idx.length === 0) return null;
  const next = axis === 'vertical' ? 'ArrowDown' : 'ArrowRight';
  const prev = axis === 'vertical' ? 'ArrowUp' : 'ArrowLeft';
  if (key === 'Home') return idx[0];
  if (key === 'End') return idx[idx.length - 1];
  if (key === next) return idx.find((i) => i > current) ?? idx[0];
  if (key === prev) return [...idx].reverse().find((i) => i < current) ?? idx[idx.length - 1];
  return null;
}

// ---------------------------------------------------------------- tooltip

export function Tooltip({ label, side = 'right', shortcut, disabled, children }: {
  label: ReactNode; side?: 'top' | 'right' | 'bottom' | 'left'; shortcut?: string; disabled?: boolean; children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const id = useId();
  if (disabled) return <>{children}</>;
  return (
    <span className="qzn-tooltip-host" aria-describedby={open ? id : undefined}
      onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)} onFocus={() => setOpen(true)} onBlur={() => setOpen(false)}>
      {children}
      {open && (
        <span role="tooltip" id={id} className={`qzn-tooltip qzn-tooltip-${side}`}>
          {label}
          {shortcut && <kbd>{shortcut}</kbd>}
        </span>
      )}
    </span>
  );
}

// --------------------------------------------------------------- skeleton

export function Skeleton({ width, height = 16, rounded = 'md', className = '' }: { width?: number | string; height?: number | string; rounded?: 'sm' | 'md' | 'lg' | 'full'; className?: string }) {
  return <span aria-hidden="true" className={`qzn-skeleton qzn-round-${rounded} ${className}`} style={{ width, height }} />;
}

// -------------------------------------------------------------- text area

export const ROW_PX = 20;
export const TEXTAREA_PADDING_PX = 24;

/** Height of an auto-sized text area for a content height, and whether it scrolls. */
export function textAreaHeight(scrollHeight: number, minRows = 3, maxRows = 8): { height: number; scroll: boolean } {
  const min = minRows * ROW_PX + TEXTAREA_PADDING_PX;
  const max = maxRows * ROW_PX + TEXTAREA_PADDING_PX;
  return { height: Math.min(max, Math.max(min, scrollHeight)), scroll: scrollHeight > max };
}

type TextAreaProps = TextareaHTMLAttributes<HTMLTextAreaElement> & { minRows?: number; maxRows?: number; label?: string; error?: string | null };

export const TextArea = forwardRef<HTMLTextAreaElement, TextAreaProps>(function TextArea({ minRows = 3, maxRows = 8, label, error, className = '', id, value, onInput, ...rest }, outer) {
  const inner = useRef<HTMLTextAreaElement | null>(null);
  const fallbackId = useId();
  const fieldId = id ?? fallbackId;
  const resize = useCallback(() => {
    const el = inner.current;
    if (!el) return;
    el.style.height = 'auto';
    const { height, scroll } = textAreaHeight(el.scrollHeight, minRows, maxRows);
    el.style.height = `${height}px`;
    el.style.overflowY = scroll ? 'auto' : 'hidden';
  }, [minRows, maxRows]);
  useLayoutEffect(resize, [resize, value]);
  return (
    <div className={`qzn-field ${className}`}>
      {label && <label htmlFor={fieldId} className="qzn-field-label">{label}</label>}
      <textarea
        ref={(el) => {
          inner.current = el;
          if (typeof outer === 'function') outer(el);
          else if (outer) outer.current = el;
        }}
        id={fieldId}
        className="qzn-input qzn-textarea"
        rows={minRows}
        aria-invalid={!!error}
        value={value}
        onInput={(e) => {
          resize();
          onInput?.(e);
        }}
        {...rest}
      />
      {error && <p className="qzn-field-error" role="alert">{error}</p>}
    </div>
  );
});

// ---------------------------------------------------------- dropdown menu

export interface MenuItem {
  value: string;
  label: ReactNode;
  icon?: ReactNode;
  trailing?: ReactNode;
  disabled?: boolean;
  separator?: boolean;
  tone?: 'default' | 'danger';
}

const selectable = (i: MenuItem) => !i.disabled && !i.separator;

export function DropdownMenu({ trigger, triggerLabel, items, value, onSelect, side = 'bottom-start', className = '' }: {
  trigger: ReactNode; triggerLabel?: string; items: MenuItem[]; value?: string | null; onSelect: (value: string) => void;
  side?: 'bottom-start' | 'bottom-end' | 'top-start' | 'top-end'; className?: string;
}) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const root = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const menuId = useId();

  const openMenu = () => {
    const current = items.findIndex((i) => i.value === value && selectable(i));
    setActive(current >= 0 ? current : items.findIndex(selectable));
    setOpen(true);
  };
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) triggerRef.current?.focus();
  };
  const choose = (i: number) => {
    const item = items[i];
    if (!item || !selectable(item)) return;
    close(true);
    onSelect(item.value);
  };

  useEffect(() => {
    if (open && active >= 0) itemRefs.current[active]?.focus();
  }, [open, active]);

  useDismiss(open, root, () => setOpen(false));

  const onMenuKey = (e: ReactKeyboardEvent) => {
    const to = moveIndex(items.map(selectable), active, e.key);
    if (to !== null) {
      e.preventDefault();
      setActive(to);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(active);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === 'Tab') {
      setOpen(false);
    }
  };

  return (
    <div ref={root} className={`qzn-dropdown ${className}`}>
      <button ref={triggerRef} type="button" className="qzn-dropdown-trigger" aria-haspopup="menu" aria-expanded={open} aria-controls={open ? menuId : undefined} aria-label={triggerLabel}
        onClick={() => (open ? close(false) : openMenu())}
        onKeyDown={(e) => {
          if (!open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
            e.preventDefault();
            openMenu();
          }
        }}>
        {trigger}
      </button>
      {open && (
        <div role="menu" id={menuId} className={`qzn-dropdown-menu qzn-side-${side}`} onKeyDown={onMenuKey}>
          {items.map((item, i) =>
            item.separator ? (
              <hr key={`sep-${i}`} role="separator" />
            ) : (
              <button
                key={item.value}
                ref={(el) => { itemRefs.current[i] = el; }}
                type="button"
                role={value !== undefined ? 'menuitemradio' : 'menuitem'}
                data-value={item.value}
                aria-checked={value !== undefined ? item.value === value : undefined}
                aria-disabled={item.disabled || undefined}
                disabled={item.disabled}
                tabIndex={i === active ? 0 : -1}
                className={`qzn-dropdown-item ${item.tone === 'danger' ? 'danger' : ''} ${i === active ? 'active' : ''}`}
                onMouseEnter={() => !item.disabled && setActive(i)}
                onClick={() => choose(i)}
              >
                {item.icon}
                <span>{item.label}</span>
                {item.trailing && <span className="qzn-dropdown-trailing">{item.trailing}</span>}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}

// -------------------------------------------------------------------- tabs

export interface TabItem { value: string; label: string; icon?: ReactNode; count?: number; disabled?: boolean }

function useIsMobile(): boolean {
  const get = () => (typeof window === 'undefined' ? false : ['xs', 'sm'].includes(breakpointOf(window.innerWidth)));
  const [mobile, setMobile] = useState(get);
  useEffect(() => {
    const on = () => setMobile(get());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return mobile;
}

export function Tabs({ items, value, onChange, variant = 'underline', size = 'md', mobileDropdown = true, ariaLabel, className = '' }: {
  items: TabItem[]; value: string; onChange: (value: string) => void; variant?: 'underline' | 'pill'; size?: 'sm' | 'md' | 'lg';
  mobileDropdown?: boolean; ariaLabel?: string; className?: string;
}) {
  const mobile = useIsMobile();
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  if (mobileDropdown && mobile && items.length > 1) {
    return (
      <select className={`qzn-input qzn-tabs-select ${className}`} aria-label={ariaLabel} value={value} onChange={(e) => onChange(e.target.value)}>
        {items.map((t) => (
          <option key={t.value} value={t.value} disabled={t.disabled}>
            {t.count !== undefined ? `${t.label} (${t.count})` : t.label}
          </option>
        ))}
      </select>
    );
  }
  const current = items.findIndex((t) => t.value === value);
  const onKey = (e: ReactKeyboardEvent) => {
    // In right-to-left layouts the next tab is on the left.
    const to = moveIndex(items.map((t) => !t.disabled), current, readingKey(e.key), 'horizontal');
    if (to === null) return;
    e.preventDefault();
    refs.current[to]?.focus();
    if (to !== current) onChange(items[to].value);
  };
  return (
    <div role="tablist" aria-label={ariaLabel} className={`qzn-tabs qzn-tabs-${variant} qzn-tabs-${size} ${className}`} onKeyDown={onKey}>
      {items.map((t, i) => (
        <button key={t.value} ref={(el) => { refs.current[i] = el; }} type="button" role="tab" data-value={t.value} aria-selected={t.value === value}
          tabIndex={t.value === value || (current < 0 && i === 0) ? 0 : -1} disabled={t.disabled} className={t.value === value ? 'active' : ''}
          onClick={() => onChange(t.value)}>
          {t.icon}
          <span>{t.label}</span>
          {t.count !== undefined && <span className="qzn-tab-count">{t.count}</span>}
        </button>
      ))}
    </div>
  );
}

// ------------------------------------------------------------ autocomplete

export interface AutocompleteOption { value: string; label: string; description?: string }

export const filterOptions = (options: readonly AutocompleteOption[], query: string) => {
  const q = query.trim().toLowerCase();
  return options.filter((o) => o.label.toLowerCase().includes(q));
};

export function Autocomplete({ value, onChange, onSelect, options, onSearch, debounceMs = 200, minChars = 1, emptyMessage, placeholder, label, id, className = '' }: {
  value: string; onChange: (text: string) => void; onSelect?: (option: AutocompleteOption) => void;
  options?: readonly AutocompleteOption[]; onSearch?: (query: string) => Promise<AutocompleteOption[]>;
  debounceMs?: number; minChars?: number; emptyMessage?: string; placeholder?: string; label?: string; id?: string; className?: string;
}) {
  const { t } = useTranslation();
  const fallbackId = useId();
  const inputId = id ?? fallbackId;
  const listId = `${inputId}-list`;
  const [open, setOpen] = useState(false);
  const [remote, setRemote] = useState<AutocompleteOption[]>([]);
  const [searching, setSearching] = useState(false);
  const [active, setActive] = useState(-1);
  const latest = useRef(0);
  const search = useRef(onSearch);
  search.current = onSearch;
  const local = !!options;
  const enough = Array.from(value.trim()).length >= minChars;

  useEffect(() => {
    if (local || !search.current) return;
    // Every keystroke starts a new generation: an older answer arriving late is dropped.
    const mine = ++latest.current;
    if (!enough) {
      setRemote([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      const run = search.current;
      if (!run) return;
      run(value).then(
        (found) => {
          if (mine !== latest.current) return;
          setRemote(Array.isArray(found) ? found : []);
          setSearching(false);
        },
        () => {
          if (mine !== latest.current) return;
          setRemote([]);
          setSearching(false);
        },
      );
    }, debounceMs);
    return () => clearTimeout(timer);
  }, [value, enough, local, debounceMs]);

  const results = local ? filterOptions(options!, value) : remote;
  useEffect(() => setActive(-1), [value]);

  const choose = (o: AutocompleteOption) => {
    onChange(o.label);
    onSelect?.(o);
    setOpen(false);
  };
  const onKey = (e: ReactKeyboardEvent) => {
    if (e.key === 'Escape') {
      if (open) {
        e.preventDefault();
        e.stopPropagation();
      }
      setOpen(false);
      return;
    }
    if (e.key === 'Enter') {
      if (open && active >= 0 && results[active]) {
        e.preventDefault();
        choose(results[active]);
      }
      return;
    }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      setOpen(true);
      const to = moveIndex(results.map(() => true), active, e.key);
      if (to !== null) setActive(to);
    }
  };

  const showList = open && (local ? results.length > 0 || value !== '' : enough);
  return (
    <div className={`qzn-field qzn-autocomplete ${className}`}>
      {label && <label htmlFor={inputId} className="qzn-field-label">{label}</label>}
      <input id={inputId} className="qzn-input" role="combobox" aria-expanded={showList} aria-controls={listId} aria-autocomplete="list"
        aria-activedescendant={active >= 0 ? `${listId}-${active}` : undefined} autoComplete="off" placeholder={placeholder} value={value}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)} onBlur={() => setOpen(false)} onKeyDown={onKey} />
      {showList && (
        <ul role="listbox" id={listId} className="qzn-autocomplete-list">
          {searching ? (
            <li className="qzn-autocomplete-note" role="status">{t('kit.searching', 'Recherche…')}</li>
          ) : results.length === 0 ? (
            <li className="qzn-autocomplete-note">{emptyMessage ?? t('kit.noResults', 'Aucun résultat')}</li>
          ) : (
            results.map((o, i) => (
              <li key={o.value} id={`${listId}-${i}`} role="option" aria-selected={i === active} className={i === active ? 'active' : ''}
                onMouseDown={(e) => {
                  e.preventDefault();
                  choose(o);
                }}>
                <span>{o.label}</span>
                {o.description && <small>{o.description}</small>}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}

// -------------------------------------------------- chips, tags and pills

export function Chip({ tone = 'neutral', onRemove, removeLabel, children, className = '' }: {
  tone?: 'neutral' | 'accent' | 'danger'; onRemove?: () => void; removeLabel?: string; children: ReactNode; className?: string;
}) {
  const { t } = useTranslation();
  const remove = removeLabel ?? t('kit.remove', 'Retirer');
  return (
    <span className={`qzn-kchip qzn-kchip-${tone} ${className}`}>
      {children}
      {onRemove && (
        <button type="button" aria-label={remove} title={remove} onClick={onRemove}>
          <X size={12} />
        </button>
      )}
    </span>
  );
}

export function Tag({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <span className={`qzn-tag ${className}`}>{children}</span>;
}

export function LivePill({ static: still = false, label = 'LIVE' }: { static?: boolean; label?: string }) {
  return (
    <span className="qzn-live-pill">
      <i className={still ? '' : 'pulse'} aria-hidden="true" />
      {label}
    </span>
  );
}

export function DateBlock({ date, className = '' }: { date: Date | string | number; className?: string }) {
  const { t } = useTranslation();
  const parts = dateBlockParts(date);
  if (!parts) return null;
  return (
    <span className={`qzn-dateblock ${className}`}>
      <strong>{parts.day}</strong>
      <small>{t(`kit.monthsShort.${parts.monthIndex}`, parts.month)}</small>
    </span>
  );
}
