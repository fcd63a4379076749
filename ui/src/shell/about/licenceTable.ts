// The credits table of Settings › À propos, built when the front end is
// built: the npm packages the page ships (from the lock file) and the Debian
// packages the client links (from the checked-in list, read back from dpkg).
// Everything here is pure text work; the build step hands in what it read.

export interface LicenceRow {
  name: string;
  version: string;
  author: string;
  licence: string;
}

export interface LicenceTable {
  version: string;
  frontEnd: LicenceRow[];
  backEnd: LicenceRow[];
}

interface LockEntry {
  version?: string;
  license?: string;
  dev?: boolean;
  devOptional?: boolean;
  link?: boolean;
}

/** The author field of a package manifest as one line ("" when none). */
export function authorText(author: unknown): string {
  if (typeof author === 'string') return author.replace(/\s*<[^>]*>/, '').replace(/\s*\([^)]*\)/, '').trim();
  if (author && typeof author === 'object' && typeof (author as { name?: unknown }).name === 'string') return (author as { name: string }).name.trim();
  return '';
}

/** The name of a lock entry's key ("node_modules/a/node_modules/@s/b" → "@s/b"). */
export function lockPackageName(key: string): string {
  const at = key.lastIndexOf('node_modules/');
  return at < 0 ? key : key.slice(at + 'node_modules/'.length);
}

/** The shipped npm packages of a lock file (dev-only ones left out), sorted by
 *  name; one row per name and version. `authorOf` answers the author of an
 *  installed package (from its manifest). Throws, naming them, when a shipped
 *  package states no licence: the table must not stay silent about one. */
export function frontEndRows(lockText: string, authorOf: (key: string) => string): { version: string; rows: LicenceRow[] } {
  const lock = JSON.parse(lockText) as { version?: string; packages?: Record<string, LockEntry> };
  const rows = new Map<string, LicenceRow>();
  const missing: string[] = [];
  for (const [key, entry] of Object.entries(lock.packages ?? {})) {
    if (key === '' || entry.dev || entry.devOptional || entry.link) continue;
    const name = lockPackageName(key);
    const version = entry.version ?? '';
    if (!entry.license) {
      missing.push(`${name}@${version}`);
      continue;
    }
    const id = `${name}@${version}`;
    if (!rows.has(id)) rows.set(id, { name, version, author: authorOf(key), licence: entry.license });
  }
  if (missing.length) throw new Error(`licence missing for npm package(s): ${missing.join(', ')}`);
  const sorted = [...rows.values()].sort((a, b) => (a.name === b.name ? a.version.localeCompare(b.version) : a.name < b.name ? -1 : 1));
  return { version: lock.version ?? '', rows: sorted };
}

/** The linked-packages list: one "package<blanks>licence" per line, "#"
 *  starting a comment. Throws on a line without a licence. */
export function parseLinkedPackages(text: string): { name: string; licence: string }[] {
  const out: { name: string; licence: string }[] = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) return;
    const m = /^(\S+)\s+(.+)$/.exec(line);
    if (!m) throw new Error(`linked packages, line ${i + 1}: a package needs its licence`);
    out.push({ name: m[1], licence: m[2].trim() });
  });
  return out;
}

/** The upstream holder named by a machine-readable Debian copyright file (the
 *  first non-empty "Copyright:" of its "Files: *" stanza, years left out). */
export function copyrightHolder(copyright: string): string {
  for (const stanza of copyright.split(/\n\s*\n/)) {
    if (!/^Files:\s*\*\s*$/m.test(stanza)) continue;
    const m = /^Copyright:[ \t]*(.*(?:\n[ \t]+.*)*)/m.exec(stanza);
    if (!m) return '';
    const first = m[1].split('\n').map((l) => l.trim()).find(Boolean) ?? '';
    return first.replace(/^(copyright\s*)?(©|\(c\))?\s*/i, '').replace(/^[\d\s,–-]+,?\s*/, '').trim();
  }
  return '';
}

/** A maintainer field without its address ("A B <a@b>" → "A B"). */
export const maintainerName = (maintainer: string) => maintainer.replace(/\s*<[^>]*>\s*$/, '').trim();

export interface InstalledPackage {
  version: string;
  maintainer: string;
  copyright: string | null;
}

/** The back end's rows: each listed package as installed on the build
 *  machine. Throws, naming them, when a listed package is not installed. */
export function backEndRows(listed: { name: string; licence: string }[], installed: (name: string) => InstalledPackage | null): LicenceRow[] {
  const missing: string[] = [];
  const rows: LicenceRow[] = [];
  for (const p of listed) {
    const found = installed(p.name);
    if (!found) {
      missing.push(p.name);
      continue;
    }
    const holder = found.copyright ? copyrightHolder(found.copyright) : '';
    rows.push({ name: p.name, version: found.version, author: holder || maintainerName(found.maintainer), licence: p.licence });
  }
  if (missing.length) throw new Error(`linked Debian package(s) not installed: ${missing.join(', ')}`);
  return rows.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}
