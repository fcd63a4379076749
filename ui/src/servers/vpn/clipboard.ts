// Copying a key or an address, with a toast that says whether it worked.
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';

export async function copyWithToast(text: string, doneTitle: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    showToast({ variant: 'success', title: doneTitle, durationMs: 2000 });
  } catch (e) {
    showToast({ variant: 'danger', title: tr('squadVpn.copyFailed', 'Copie impossible'), description: errorText(e), userError: true });
  }
}
