// An editable box of rich text whose HTML is sanitised as it is typed; it
// brings the sanitiser, so the kit's index does not re-export it.
import { useEffect, useRef } from 'react';
import { sanitizeHtml } from './sanitize';

export function EditableRichText({ value, onChange, placeholder, minHeight = 80, maxHeight = 240, ariaLabel, className = '' }: {
  value: string; onChange: (html: string) => void; placeholder?: string; minHeight?: number; maxHeight?: number; ariaLabel?: string; className?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const safe = sanitizeHtml(value);
  // Only write the box when the value differs from what it shows, so the caret stays put while typing.
  useEffect(() => {
    const el = box.current;
    if (el && el.innerHTML !== safe) el.innerHTML = safe;
  }, [safe]);
  const empty = safe.replace(/<br\s*\/?>/gi, '').trim() === '';
  return (
    <div
      ref={box}
      role="textbox"
      aria-multiline="true"
      aria-label={ariaLabel ?? placeholder}
      contentEditable
      suppressContentEditableWarning
      className={`qzn-input qzn-richtext ${empty ? 'is-empty' : ''} ${className}`}
      data-placeholder={placeholder}
      style={{ minHeight, maxHeight, overflowY: 'auto' }}
      onInput={(e) => onChange(sanitizeHtml((e.currentTarget as HTMLDivElement).innerHTML))}
    />
  );
}
