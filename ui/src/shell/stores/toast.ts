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
}
export interface MessageToast { id: string; channelId: string; authorName: string; content: string; isMention: boolean; createdAt: number }

interface ToastState {
  toasts: Toast[];
  notificationToasts: MessageToast[];
  unreadByChannel: Record<string, number>;
  actions: {
    addToast(t: Toast): void;
    removeToast(id: string): void;
    addNotificationToast(t: MessageToast): void;
    removeNotificationToast(id: string): void;
    setUnread(channel: string, n: number): void;
    clearUnread(channel: string): void;
    reset(): void;
  };
}

export const MAX_TOASTS = 5;

export const useToastStore = create<ToastState>()((set) => ({
  toasts: [],
  notificationToasts: [],
  unreadByChannel: {},
  actions: {
    // The stack keeps the latest few, errors included, so a burst of
    // failures never buries the window.
    addToast: (t) => set((s) => ({ toasts: [...s.toasts, t].slice(-MAX_TOASTS) })),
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
