import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useToastStore, type Toast } from '../shell/stores/toast';
import { useGroupsStore } from '../groups/stores/groups';
import { cutText } from '../shell/toasts';

const MESSAGE_TOAST_MS = 5000;

function ToastItem({ toast }: { toast: Toast }) {
  const { t } = useTranslation();
  const remove = useToastStore((s) => s.actions.removeToast);
  useEffect(() => {
    if (toast.durationMs <= 0) return;
    const t = setTimeout(() => remove(toast.id), toast.durationMs);
    return () => clearTimeout(t);
    // A repeat of the same toast starts its time again.
  }, [toast.id, toast.durationMs, toast.shownAt, remove]);
  const actions = toast.actions ?? (toast.action ? [toast.action] : []);
  return (
    <div role="status" className={`qzn-toast qzn-toast-${toast.variant}`} data-variant={toast.variant}>
      <span className="qzn-toast-dot" />
      <div className="qzn-toast-text">
        <strong>{toast.title}{(toast.repeat ?? 1) > 1 && <span className="qzn-toast-repeat" data-testid="toast-repeat"> ×{toast.repeat}</span>}</strong>
        {toast.description && <p>{toast.description}</p>}
        {actions.map((a, i) => (
          <button key={i} type="button" className="qzn-toast-action" onClick={() => { a.onClick(); remove(toast.id); }}>
            {a.label}
          </button>
        ))}
      </div>
      <button type="button" aria-label={t('toasts.close', 'Fermer')} title={t('toasts.close', 'Fermer')} className="qzn-toast-close" onClick={() => remove(toast.id)}>
        ✕
      </button>
    </div>
  );
}

/** How many toasts show at once: the newest, the others wait their turn. */
export const SHOWN_TOASTS = 3;

const intersects = (a: DOMRect | { left: number; right: number; top: number; bottom: number }, b: DOMRect) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The element the user is working with: the focused one, else the last one
 *  pressed (a click on a plain element moves no focus). */
function workingElement(lastPressed: WeakRef<Element> | null): Element | null {
  const focused = document.activeElement;
  if (focused && focused !== document.body && focused !== document.documentElement) return focused;
  const pressed = lastPressed?.deref();
  return pressed?.isConnected ? pressed : null;
}

export function Toaster() {
  const toasts = useToastStore((s) => s.toasts);
  const stack = useRef<HTMLDivElement>(null);
  // Held weakly: the element last pressed may be on a screen that goes
  // away (left by the keyboard, or closed by that very press), and a strong
  // hold on it would keep that whole screen's nodes until the next press.
  const lastPressed = useRef<WeakRef<Element> | null>(null);
  // The stack keeps to the top end corner, and moves to the bottom end while
  // it would cover what the user is working with (the button just pressed,
  // the field being typed in, an open menu's trigger).
  const [side, setSide] = useState<'top' | 'bottom'>('top');
  const place = useRef(() => undefined as void);
  place.current = () => {
    const el = stack.current;
    const target = workingElement(lastPressed.current);
    if (!el || !target || !el.childElementCount) return setSide('top');
    // A press or focus on a toast's own button leaves the stack where it is:
    // moving it then would take the button from under the pointer before the
    // click lands.
    if (el.contains(target)) return;
    const box = el.getBoundingClientRect();
    const atTop = { left: box.left, right: box.right, top: 104, bottom: 104 + box.height };
    setSide(intersects(atTop, target.getBoundingClientRect()) ? 'bottom' : 'top');
  };
  useLayoutEffect(() => place.current(), [toasts]);
  useEffect(() => {
    const onPress = (e: Event) => {
      lastPressed.current = e.target instanceof Element ? new WeakRef(e.target) : null;
      place.current();
    };
    const onFocus = () => place.current();
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('focusin', onFocus);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('focusin', onFocus);
    };
  }, []);
  return (
    <div className="qzn-toasts" aria-live="polite" ref={stack} data-side={side} data-testid="toasts">
      {toasts.slice(-SHOWN_TOASTS).map((t) => (
        <ToastItem key={t.id} toast={t} />
      ))}
    </div>
  );
}

export function MessageToasts() {
  const { t } = useTranslation();
  const all = useToastStore((s) => s.notificationToasts);
  const remove = useToastStore((s) => s.actions.removeNotificationToast);
  // Every message toast lives 5 s from its arrival, shown or not, so the
  // hidden ones do not pile up in the store.
  useEffect(() => {
    const timers = all.map((m) => setTimeout(() => remove(m.id), Math.max(0, m.createdAt + MESSAGE_TOAST_MS - Date.now())));
    return () => timers.forEach(clearTimeout);
  }, [all, remove]);
  const items = all.slice(-3);
  return (
    <div className="qzn-message-toasts" data-testid="message-toasts">
      {items.map((m) => (
        <button
          key={m.id}
          type="button"
          aria-label={t('toasts.goToMessage', 'Aller au message de {{author}}', { author: m.authorName })}
          className={`qzn-message-toast ${m.isMention ? 'mention' : ''}`}
          onClick={() => {
            const groups = useGroupsStore.getState().actions;
            const gid = groups.groupOfChannel(m.channelId);
            if (gid) groups.setActiveGroup(gid);
            groups.setActiveChannel(m.channelId);
            remove(m.id);
          }}
        >
          <strong>{m.isMention ? t('toasts.mentioned', "{{author}} t'a mentionné", { author: m.authorName }) : m.authorName}</strong>
          <span>{cutText(m.content, 200)}</span>
        </button>
      ))}
    </div>
  );
}
