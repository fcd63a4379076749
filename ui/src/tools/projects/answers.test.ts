import { describe, expect, it } from 'vitest';
import { bodyOf, cleanModPath, documentOf, fencedBlocks, modFiles, PREVIEW_POLICY, previewDocument, programAnswer, readTheme, webBlocks } from './answers';

const fence = (lang: string, body: string) => '```' + lang + '\n' + body + '\n```';

describe('web answer blocks', () => {
  it.each([
    ['all three, tagged', `${fence('html', '<main>A</main>')}\n${fence('css', 'b{}')}\n${fence('js', 'go()')}`, { html: '<main>A</main>', css: 'b{}', js: 'go()' }],
    ['only a style sheet: the other files stay', `Voici :\n${fence('css', 'p{color:red}')}`, { css: 'p{color:red}' }],
    ['"javascript" tag and the first block of each language wins', `${fence('javascript', 'one()')}\n${fence('js', 'two()')}`, { js: 'one()' }],
    ['untagged page block when no html tag', `${fence('', 'just text')}\n${fence('', '<div id="x">ok</div>')}`, { html: '<div id="x">ok</div>' }],
    ['untagged block without a page is not html', fence('', 'console.log(1)'), {}],
    ['CRLF line ends and tags in capitals', '```HTML\r\n<body>x</body>\r\n```', { html: '<body>x</body>' }],
    ['a block left open is not taken', '```css\nb{}', {}],
    ['no block at all', 'Désolé, je ne peux pas.', {}],
  ])('%s', (_name, answer, expected) => {
    expect(webBlocks(answer)).toEqual(expected);
  });

  it('keeps the blocks in order with their tags', () => {
    expect(fencedBlocks(`${fence('python', 'a')}\ntext\n${fence('', 'b')}`)).toEqual([{ lang: 'python', body: 'a' }, { lang: '', body: 'b' }]);
  });
});

describe('"path=" mod answers', () => {
  it.each([
    [' mods/a.json ', 'mods/a.json'],
    ['./src/Main.java', 'src/Main.java'],
    ['/abs/x.txt', 'abs/x.txt'],
    ['..\\..\\evil.dll', null],
    ['src\\pkg\\Mod.java', 'src/pkg/Mod.java'],
    ['a/../b.txt', null],
    ['a/..', null],
    ['...', null],
    ['   ', null],
    ['a/..b/c.txt', 'a/..b/c.txt'],
  ])('path %j → %j', (raw, expected) => {
    expect(cleanModPath(raw)).toBe(expected);
  });

  it('turns path= blocks into files, drops a climbing path, keeps the text outside as the note', () => {
    const answer = [
      'Mod prêt.',
      fence('json', 'path=mod.info\n{"id":"x"}'),
      fence('', 'path=../outside.txt\nnope'),
      fence('java', 'path= src\\Main.java\nclass Main {}\n'),
      fence('java', 'class NoPath {}'),
      'Copie le dossier dans mods/.',
    ].join('\n');
    expect(modFiles(answer)).toEqual({
      files: [{ path: 'mod.info', content: '{"id":"x"}' }, { path: 'src/Main.java', content: 'class Main {}\n' }],
      note: 'Mod prêt.\n\n\n\n\nCopie le dossier dans mods/.',
    });
  });

  it('answers no file when no block starts with path=', () => {
    expect(modFiles(fence('js', 'x()')).files).toEqual([]);
  });
});

describe('program and document answers', () => {
  it.each([
    ['a fenced block then an explanation', `${fence('python', 'print(1)')}\nCe script affiche 1.`, { code: 'print(1)', explanation: 'Ce script affiche 1.' }],
    ['no fence, several code-like lines', 'import os\nprint(os.name)', { code: 'import os\nprint(os.name)', explanation: '' }],
    ['no fence, one line of prose', 'Je ne peux pas faire ça.', { code: null, explanation: 'Je ne peux pas faire ça.' }],
    ['no fence, several lines of prose', 'Bonjour\nau revoir', { code: null, explanation: 'Bonjour\nau revoir' }],
  ])('%s', (_name, answer, expected) => {
    expect(programAnswer(answer)).toEqual(expected);
  });

  it.each([
    ['an html block', `${fence('html', '<html><body>A</body></html>')}`, '<html><body>A</body></html>'],
    ['an untagged document block', fence('', '<!doctype html><body>B</body>'), '<!doctype html><body>B</body>'],
    ['the whole text when it is a document', '<html><body>C</body></html>\n', '<html><body>C</body></html>'],
    ['nothing like a document', 'Pas de document.', null],
  ])('document from %s', (_name, answer, expected) => {
    expect(documentOf(answer)).toBe(expected);
  });
});

describe('preview document', () => {
  it('carries the body, the colour variables before the style sheet, the script inline, under the script-only policy', () => {
    const doc = previewDocument(
      { html: '<html><head><title>T</title></head><body class="x"><h1>Salut</h1></body></html>', css: 'h1{color:var(--c-accent)}', js: 'const s = "</script><script>alert(1)";' },
      { bg: '#000000', fg: '#ffffff', accent: '#ff0000' },
    );
    expect(doc).toContain(`content="${PREVIEW_POLICY.replace(/'/g, "'")}"`);
    expect(PREVIEW_POLICY).toBe("default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data: blob:; font-src data:; media-src data: blob:");
    expect(doc).toContain('<h1>Salut</h1>');
    expect(doc).not.toContain('<title>T</title>');
    expect(doc.indexOf('--c-accent:#ff0000')).toBeLessThan(doc.indexOf('h1{color:var(--c-accent)}'));
    // The script cannot close its own element early.
    expect(doc.match(/<\/script>/g)).toHaveLength(1);
    expect(doc).toContain('<\\/script><script>alert(1)');
  });

  it.each([
    ['<body><p>x</p></body>', '<p>x</p>'],
    ['<p>no body</p>', '<p>no body</p>'],
    ['<BODY data-a="1">\n<i>y</i>\n</BODY>', '\n<i>y</i>\n'],
  ])('body of %j', (html, expected) => {
    expect(bodyOf(html)).toBe(expected);
  });

  it.each([
    ['{"bg":"#111111","fg":"#222222","accent":"#333333"}', { bg: '#111111', fg: '#222222', accent: '#333333' }],
    ['{"bg":"red","fg":"#222"}', { bg: '#0e0f13', fg: '#222', accent: '#c7f54a' }],
    ['not json', { bg: '#0e0f13', fg: '#e7e9ee', accent: '#c7f54a' }],
    [null, { bg: '#0e0f13', fg: '#e7e9ee', accent: '#c7f54a' }],
  ])('theme %j', (text, expected) => {
    expect(readTheme(text)).toEqual(expected);
  });
});
