import { describe, expect, it } from 'vitest';
import { classify, collectFolder, importTarget, MAX_FILES, type DirEntry, type FolderReader } from './importer';

type Tree = { [name: string]: string | Tree | { link: true } };

/** A folder reader over an in-memory tree that records every file read and
 *  every folder listed. */
function fakeDisk(tree: Tree) {
  const reads: string[] = [];
  const listed: string[] = [];
  const at = (path: string): Tree | string | undefined => {
    let node: Tree | string | { link: true } = tree;
    for (const part of path.split('/').filter(Boolean)) {
      if (typeof node === 'string' || 'link' in node) return undefined;
      node = (node as Tree)[part];
      if (node === undefined) return undefined;
    }
    return node as Tree | string;
  };
  const reader: FolderReader = {
    list: async (path) => {
      listed.push(path);
      const node = at(path);
      if (!node || typeof node === 'string') throw new Error('not a folder');
      return Object.entries(node).map(([name, v]): DirEntry => ({ name, isDirectory: typeof v === 'object' && !('link' in v), isFile: typeof v === 'string', isSymlink: typeof v === 'object' && 'link' in v }));
    },
    read: async (path) => {
      reads.push(path);
      const node = at(path);
      if (typeof node !== 'string') throw new Error('unreadable');
      if (node === '\u0000binary') throw new Error('not utf-8');
      return node;
    },
  };
  return { reader, reads, listed };
}

describe('file types', () => {
  it.each([
    ['index.html', 'editable', 'index.html'],
    ['Page.HTM', 'editable', 'index.html'],
    ['theme.css', 'editable', 'style.css'],
    ['app.mjs', 'editable', 'script.js'],
    ['notes.md', 'editable', 'notes.md'],
    ['data.json', 'editable', 'data.json'],
    ['logo.svg', 'editable', 'logo.svg'],
    ['server.pem', 'protected', 'server.pem'],
    ['Contrat.PDF', 'protected', 'Contrat.PDF'],
    ['run.sh', 'protected', 'run.sh'],
    ['mod.jar', 'protected', 'mod.jar'],
    ['photo.png', 'other', 'photo.png'],
    ['Makefile', 'other', 'Makefile'],
    ['.env', 'other', '.env'],
  ])('%s is %s and imports as %s', (name, kind, target) => {
    expect(classify(name)).toBe(kind);
    expect(importTarget(name)).toBe(target);
  });
});

describe('folder import', () => {
  it('imports at most 200 of 250 web files', async () => {
    const tree: Tree = {};
    for (let i = 0; i < 250; i++) tree[`f${String(i).padStart(3, '0')}.html`] = `<p>${i}</p>`;
    const { reader, reads } = fakeDisk({ root: tree } as unknown as Tree);
    const found = await collectFolder('/root', reader);
    expect(found.files).toHaveLength(MAX_FILES);
    expect(reads).toHaveLength(MAX_FILES);
  });

  it('never lists or reads dependency, build or hidden folders, links, or protected files', async () => {
    const { reader, reads, listed } = fakeDisk({
      root: {
        'index.html': '<h1>x</h1>',
        'key.pem': '-----BEGIN PRIVATE KEY-----',
        'photo.png': 'png',
        node_modules: { 'lib.js': 'x' },
        '.hidden': { 'a.js': 'x' },
        '.secret.js': 'x',
        dist: { 'b.js': 'x' },
        'linked': { link: true },
        src: { 'app.js': 'go()', 'broken.js': '\u0000binary', deep: { 'c.css': 'p{}' } },
      },
    } as unknown as Tree);
    const found = await collectFolder('/root', reader);
    expect(found.files).toEqual([
      { rel: 'index.html', content: '<h1>x</h1>' },
      { rel: 'src/app.js', content: 'go()' },
      { rel: 'src/deep/c.css', content: 'p{}' },
    ]);
    expect(found.refused).toEqual(['key.pem']);
    expect(found.skipped).toBe(2);
    expect(reads.some((p) => /node_modules|\.hidden|dist|key\.pem|linked|\.secret/.test(p))).toBe(false);
    expect(listed.some((p) => /node_modules|\.hidden|dist|linked/.test(p))).toBe(false);
  });

  it('goes six levels below the folder and no deeper', async () => {
    let tree: Tree = { 'too-deep.js': '7' };
    for (let depth = 7; depth >= 1; depth--) tree = { [`d${depth}`]: tree, [`at${depth - 1}.js`]: String(depth - 1) };
    const { reader } = fakeDisk({ root: tree } as unknown as Tree);
    const found = await collectFolder('/root', reader);
    expect(found.files.map((f) => f.rel.split('/').length - 1).sort()).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(found.files.some((f) => f.rel.endsWith('too-deep.js'))).toBe(false);
  });

  it('answers nothing for a folder that does not list', async () => {
    const { reader } = fakeDisk({});
    expect(await collectFolder('/missing', reader)).toEqual({ files: [], skipped: 0, refused: [] });
  });
});
