// The native open and save dialogs for screens that ask the user for a file.
// A client running without a window (its page in a browser tab) has none:
// the screen then says so in the interface language instead of doing
// nothing, and the caller goes on as if the dialog had been closed.
import { errorText, framework } from './bridge';
import { tr } from './i18n/tr';
import { showToast } from './toasts';

/** The toast a dialog that could not open leaves; `hint` says what the
 *  screen offers instead (a typed name, a file dropped on it). */
export function showNoFileDialog(e: unknown, hint?: string): void {
  const why = errorText(e);
  showToast({ variant: 'warning', title: tr('fileDialog.unavailable', 'Boîte de dialogue indisponible'), description: hint ? `${why} ${hint}` : why });
}

/** One file picked in the open dialog; null when it was closed or could not
 *  open (then said in a toast). */
export async function pickFileToOpen(title: string, filterName: string, extensions: string[], hint?: string): Promise<string | null> {
  try {
    return await framework.dialogOpenFile(title, filterName, extensions);
  } catch (e) {
    showNoFileDialog(e, hint);
    return null;
  }
}

/** The path picked in the save dialog; null when it was closed or could not
 *  open (then said in a toast). */
export async function pickFileToSave(title: string, defaultPath: string, filterName: string, extensions: string[], hint?: string): Promise<string | null> {
  try {
    return await framework.dialogSaveFile(title, defaultPath, filterName, extensions);
  } catch (e) {
    showNoFileDialog(e, hint);
    return null;
  }
}
