import { create } from 'zustand';
import { onAccountSwitch } from './accountScope';

export type ToastVariant = 'default' | 'success' | 'warning' | 'danger';
export interface ToastAction { label: string; onClick: () => void }
export interface Toast {
  id: string;
  variant: ToastVariant;
  title: string;
  description: string | null;
  durationMs: number;
  action?: ToastAction;
  actions?: ToastAction[];
  /** How many times this same toast was asked for while it showed. */
  repeat?: number;
  /** When it was last asked for: its time to leave counts from there. */
  shownAt?: number;
}
export interface MessageToast { id: string; channelId: string; authorName: string; content: string; isMention: boolean; createdAt: number }

interface ToastState {
  toasts: Toast[];
  notificationToasts: MessageToast[];
  unreadByChannel: Record<string, number>;
  actions: {
    /** Adds the toast, or brings back the one already showing with the same
     *  kind, title and text; answers the id of the toast that shows. */
    addToast(t: Toast): string;
    removeToast(id: string): void;
    addNotificationToast(t: MessageToast): void;
    removeNotificationToast(id: string): void;
    setUnread(channel: string, n: number): void;
    clearUnread(channel: string): void;
    reset(): void;
  };
}

export const MAX_TOASTS = 5;

const sameToast = (a: Toast, b: Toast) => a.variant === b.variant && a.title === b.title && (a.description ?? null) === (b.description ?? null);

export const useToastStore = create<ToastState>()((set, get) => ({
  toasts: [],
  notificationToasts: [],
  unreadByChannel: {},
  actions: {
    // The stack keeps the latest few, errors included, so a burst of
    // failures never buries the window.
    // The same error twice is one toast: the first one moves to the end of
    // the stack, counts the repeat and starts its time again.
    addToast: (t) => {
      const same = get().toasts.find((x) => sameToast(x, t));
      const shown: Toast = same ? { ...t, id: same.id, repeat: (same.repeat ?? 1) + 1, shownAt: Date.now() } : { ...t, repeat: 1, shownAt: Date.now() };
      set((s) => ({ toasts: [...s.toasts.filter((x) => x.id !== shown.id), shown].slice(-MAX_TOASTS) }));
      return shown.id;
    },
    removeToast: (id) => set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) })),
    addNotificationToast: (t) => set((s) => ({ notificationToasts: [...s.notificationToasts, t] })),
    removeNotificationToast: (id) => set((s) => ({ notificationToasts: s.notificationToasts.filter((t) => t.id !== id) })),
    setUnread: (channel, n) => set((s) => ({ unreadByChannel: { ...s.unreadByChannel, [channel]: n } })),
    clearUnread: (channel) =>
      set((s) => {
        const unreadByChannel = { ...s.unreadByChannel };
        delete unreadByChannel[channel];
        return { unreadByChannel };
      }),
    reset: () => set({ toasts: [], notificationToasts: [], unreadByChannel: {} }),
  },
}));

// Message toasts and unread counts are the previous account's; the toasts
// of the switch itself ("signed out") stay.
onAccountSwitch(() => useToastStore.setState({ notificationToasts: [], unreadByChannel: {} }));
