import { reportClientError } from './errorCapture';
import { useToastStore, type ToastAction, type ToastVariant } from './stores/toast';

let counter = 0;
const stamp = () => `${Date.now().toString(36)}-${(counter++).toString(36)}`;

export interface ShowToastInput {
  title: string;
  description?: string | null;
  variant?: ToastVariant;
  durationMs?: number;
  action?: ToastAction;
  actions?: ToastAction[];
  userError?: boolean;
}

export function showToast(input: ShowToastInput): string {
  const variant = input.variant ?? 'default';
  const id = useToastStore.getState().actions.addToast({
    id: `toast-${stamp()}`,
    variant,
    title: input.title,
    description: input.description ?? null,
    // An error stays until the user closes it: it may be read after a look
    // away, and it is the one toast that says what to do next.
    durationMs: variant === 'danger' ? 0 : input.durationMs ?? 4000,
    action: input.action,
    actions: input.actions,
  });
  // A repeated error is reported once, with the toast that first showed it.
  const repeated = (useToastStore.getState().toasts.find((x) => x.id === id)?.repeat ?? 1) > 1;
  if (variant === 'danger' && !input.userError && !repeated) {
    reportClientError({ source: 'error_toast', message: input.title, details: input.description ?? null });
  }
  return id;
}

/** A text longer than the limit keeps limit−1 characters, trailing spaces
 *  removed, and an ellipsis. */
export function cutText(text: string, limit: number): string {
  const chars = Array.from(text);
  if (chars.length <= limit) return text;
  return chars.slice(0, limit - 1).join('').replace(/\s+$/, '') + '…';
}

export function showMessageToast(input: { channelId: string; authorName: string; content: string; isMention: boolean }): string {
  const id = `notif-${stamp()}`;
  useToastStore.getState().actions.addNotificationToast({ id, ...input, createdAt: Date.now() });
  return id;
}
