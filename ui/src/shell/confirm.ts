import { framework } from './bridge';

/** Native confirmation; falls back to the page's own dialog when the desktop
 *  layer has none. */
export async function askConfirmation(
  message: string,
  options: { title?: string; okLabel?: string; cancelLabel?: string; kind?: string } = {},
): Promise<boolean> {
  const opts = { title: options.title ?? 'Confirmation', okLabel: options.okLabel ?? 'OK', cancelLabel: options.cancelLabel ?? 'Annuler', kind: options.kind ?? 'info' };
  try {
    const answer = await framework.dialogConfirm(message, opts);
    if (answer !== null) return answer === true;
  } catch {
    /* fall through to the page dialog */
  }
  return window.confirm(message);
}
