// What the editor takes in from the user's disk: which file types it edits,
// which it refuses outright (signed, sensitive or executable files, never
// read), and the bounded walk of an imported folder.

export const EDITABLE_EXTENSIONS = ['html', 'htm', 'css', 'js', 'mjs', 'json', 'txt', 'md', 'svg'] as const;
export const DIALOG_EXTENSIONS = ['html', 'htm', 'css', 'js', 'mjs', 'json', 'txt', 'svg'];
export const PROTECTED_EXTENSIONS = [
  'pdf', 'doc', 'docx', 'odt', 'rtf', 'xls', 'xlsx', 'ods', 'ppt', 'pptx', 'p7s', 'p7m', 'sig', 'asc', 'gpg', 'pgp', 'pfx', 'p12', 'cer', 'crt',
  'key', 'pem', 'der', 'jks', 'keystore', 'ovpn', 'exe', 'dll', 'msi', 'bat', 'cmd', 'ps1', 'sh', 'app', 'dmg', 'pkg', 'deb', 'rpm', 'apk', 'so',
  'bin', 'class', 'jar',
] as const;
export const SKIPPED_FOLDERS = ['node_modules', '.git', 'dist', 'build', 'out', '.od', 'target', '.cache', '.next'];
export const MAX_DEPTH = 6;
export const MAX_FILES = 200;

export type FileClass = 'editable' | 'protected' | 'other';

export function extensionOf(name: string): string {
  const base = name.split(/[\\/]/).pop() ?? name;
  const dot = base.lastIndexOf('.');
  return dot <= 0 ? '' : base.slice(dot + 1).toLowerCase();
}

export function classify(name: string): FileClass {
  const ext = extensionOf(name);
  if ((PROTECTED_EXTENSIONS as readonly string[]).includes(ext)) return 'protected';
  if ((EDITABLE_EXTENSIONS as readonly string[]).includes(ext)) return 'editable';
  return 'other';
}

/** The project file an imported single file replaces: the page, the style
 *  sheet or the script by its extension; other files keep their name. */
export function importTarget(name: string): string {
  const ext = extensionOf(name);
  if (ext === 'html' || ext === 'htm') return 'index.html';
  if (ext === 'css') return 'style.css';
  if (ext === 'js' || ext === 'mjs') return 'script.js';
  return name.split(/[\\/]/).pop() ?? name;
}

export interface DirEntry { name: string; isDirectory: boolean; isFile: boolean; isSymlink: boolean }
export interface FolderReader {
  list(path: string): Promise<DirEntry[]>;
  read(path: string): Promise<string>;
}

export interface FolderImport {
  files: { rel: string; content: string }[];
  /** Files left out: not editable, or unreadable. */
  skipped: number;
  /** Protected files, by relative path: listed, never read. */
  refused: string[];
}

const join = (a: string, b: string) => (a.endsWith('/') || a.endsWith('\\') ? a + b : `${a}/${b}`);

/** Walks `root` depth first, at most MAX_DEPTH levels below it and MAX_FILES
 *  files, leaving out links, hidden entries and build or dependency folders
 *  (never listed, so nothing in them is read). */
export async function collectFolder(root: string, reader: FolderReader): Promise<FolderImport> {
  const out: FolderImport = { files: [], skipped: 0, refused: [] };
  let seen = 0;
  const walk = async (folder: string, rel: string, depth: number): Promise<void> => {
    let entries: DirEntry[];
    try {
      entries = await reader.list(folder);
    } catch {
      return;
    }
    for (const entry of entries) {
      if (seen >= MAX_FILES) return;
      if (entry.isSymlink || entry.name.startsWith('.')) continue;
      const path = join(folder, entry.name);
      const relPath = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory) {
        if (SKIPPED_FOLDERS.includes(entry.name) || depth >= MAX_DEPTH) continue;
        await walk(path, relPath, depth + 1);
        continue;
      }
      seen += 1;
      const kind = classify(entry.name);
      if (kind === 'protected') {
        out.refused.push(relPath);
      } else if (kind === 'other') {
        out.skipped += 1;
      } else {
        try {
          out.files.push({ rel: relPath, content: await reader.read(path) });
        } catch {
          out.skipped += 1;
        }
      }
    }
  };
  await walk(root, '', 0);
  return out;
}
