// Saving a text the page made (an export) as a file the user names: the
// native save dialog where the client has a window, else the browser's own
// download.
import { framework } from './bridge';

export type SaveOutcome = 'saved' | 'downloaded' | 'cancelled';

function download(name: string, text: string, type: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** Saves `text` under a name the user confirms. A failed write is thrown; a
 *  closed dialog answers 'cancelled'. */
export async function saveTextFile(name: string, text: string, filter: { title: string; name: string; extensions: string[]; type: string }): Promise<SaveOutcome> {
  let path: string | null;
  try {
    path = await framework.dialogSaveFile(filter.title, name, filter.name, filter.extensions);
  } catch {
    // No native dialog (a client without a window, a page outside the client).
    download(name, text, filter.type);
    return 'downloaded';
  }
  if (path === null) return 'cancelled';
  await framework.writeTextFile(path, text);
  return 'saved';
}
