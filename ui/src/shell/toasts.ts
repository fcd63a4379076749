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
  const id = `toast-${stamp()}`;
  const variant = input.variant ?? 'default';
  useToastStore.getState().actions.addToast({
    id,
    variant,
    title: input.title,
    description: input.description ?? null,
    // An error stays until the user closes it: it may be read after a look
    // away, and it is the one toast that says what to do next.
    durationMs: variant === 'danger' ? 0 : input.durationMs ?? 4000,
    action: input.action,
    actions: input.actions,
  });
  if (variant === 'danger' && !input.userError) {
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
