// The editable area of the composer and the comment editor: bold, italic,
// underline and links by shortcut, text colours and highlights, emoji and
// picture emoticons. Every change reports the HTML and its plain length.
import { forwardRef, useImperativeHandle, useRef } from 'react';
import { tr } from '../../shell/i18n/tr';

export interface RichEditorHandle { focus(): void; clear(): void; setHtml(html: string): void; element(): HTMLDivElement | null; insertChar(text: string): void; insertImage(src: string, alt: string): void; colour(c: string | null): void; highlight(c: string | null): void }

/** The text the user typed: tags dropped, non-breaking spaces as spaces, trimmed. */
export const editorText = (el: HTMLElement | null) => (el?.textContent ?? '').replace(/\u00a0/g, ' ').trim();

function keepSelection(el: HTMLDivElement | null) {
  const sel = window.getSelection();
  if (!el || !sel) return;
  if (!sel.rangeCount || !el.contains(sel.anchorNode)) {
    el.focus();
    const r = document.createRange();
    r.selectNodeContents(el);
    r.collapse(false);
    sel.removeAllRanges();
    sel.addRange(r);
  }
}

export const RichEditor = forwardRef<RichEditorHandle, {
  onChange(html: string, text: string): void; placeholder: string; minHeight?: number; maxHeight?: number; ariaLabel: string; onKeyDown?(e: React.KeyboardEvent<HTMLDivElement>): void; onInput?(): void; testId?: string;
}>(function RichEditor({ onChange, placeholder, minHeight = 56, maxHeight = 140, ariaLabel, onKeyDown, onInput, testId }, outer) {
  const ref = useRef<HTMLDivElement>(null);
  const report = () => onChange(ref.current?.innerHTML ?? '', editorText(ref.current));
  const exec = (cmd: string, value?: string) => {
    keepSelection(ref.current);
    document.execCommand(cmd, false, value);
    report();
  };
  useImperativeHandle(outer, () => ({
    focus: () => ref.current?.focus(),
    clear: () => {
      if (ref.current) ref.current.innerHTML = '';
      report();
    },
    setHtml: (html) => {
      if (ref.current) ref.current.innerHTML = html;
      report();
    },
    element: () => ref.current,
    insertChar: (text) => exec('insertText', text),
    insertImage: (src, alt) => {
      const img = document.createElement('img');
      img.src = src;
      img.alt = alt;
      img.style.height = '1.25em';
      exec('insertHTML', img.outerHTML);
    },
    colour: (c) => exec('foreColor', c ?? (getComputedStyle(document.documentElement).getPropertyValue('--color-text').trim() || '#e6e6e6')),
    highlight: (c) => exec('hiliteColor', c ?? 'transparent'),
  }));
  const onKey = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (e.ctrlKey || e.metaKey) {
      const k = e.key.toLowerCase();
      if (k === 'b' || k === 'i' || k === 'u') {
        e.preventDefault();
        exec(k === 'b' ? 'bold' : k === 'i' ? 'italic' : 'underline');
        return;
      }
      if (k === 'k') {
        e.preventDefault();
        const url = window.prompt(tr('postExtras.linkUrl', 'URL du lien'));
        if (url && /^https?:\/\//i.test(url.trim())) exec('createLink', url.trim());
        return;
      }
    }
    onKeyDown?.(e);
  };
  return (
    <div ref={ref} className="qzn-rich-editor" contentEditable suppressContentEditableWarning role="textbox" aria-multiline="true" aria-label={ariaLabel} data-placeholder={placeholder} data-testid={testId}
      style={{ minHeight, maxHeight }} onInput={() => { report(); onInput?.(); }} onKeyDown={onKey} onKeyUp={() => onInput?.()} />
  );
});
