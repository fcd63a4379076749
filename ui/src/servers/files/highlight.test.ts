import { describe, expect, it } from 'vitest';
import { highlight, languageOf, valueClass } from './highlight';

describe('highlighter', () => {
  it.each([
    ['server.properties', 'properties'],
    ['a/b.CONF', 'properties'],
    ['x.yml', 'yaml'],
    ['x.yaml', 'yaml'],
    ['x.toml', 'toml'],
    ['x.ini', 'ini'],
    ['server.cfg', 'ini'],
    ['x.json', 'json'],
    ['start_server.txt', 'plain'],
    ['Makefile', 'plain'],
  ])('%s is %s', (path, lang) => expect(languageOf(path)).toBe(lang));
  it.each([
    ['true', 'bool'],
    ['NO', 'bool'],
    ['null', 'bool'],
    ['25565', 'num'],
    ['-1.5', 'num'],
    ['"x"', 'str'],
    ['survival', 'plain'],
  ])('the value %s is %s', (v, cls) => expect(valueClass(v)).toBe(cls));
  it('classes properties comments, keys and values', () => {
    expect(highlight('# hi\n!old\nmotd=<b>Yo</b>\npvp=true\nport=25565', 'properties')).toBe(
      [
        '<span class="hl-comment"># hi</span>',
        '<span class="hl-comment">!old</span>',
        '<span class="hl-key">motd</span><span class="hl-punct">=</span>&lt;b&gt;Yo&lt;/b&gt;',
        '<span class="hl-key">pvp</span><span class="hl-punct">=</span><span class="hl-bool">true</span>',
        '<span class="hl-key">port</span><span class="hl-punct">=</span><span class="hl-num">25565</span>',
      ].join('\n'),
    );
  });
  it('classes ini sections and ; comments, yaml items and keys', () => {
    expect(highlight('[ServerSettings]\n; c\nMaxPlayers=10', 'ini')).toBe(
      '<span class="hl-section">[ServerSettings]</span>\n<span class="hl-comment">; c</span>\n<span class="hl-key">MaxPlayers</span><span class="hl-punct">=</span><span class="hl-num">10</span>',
    );
    expect(highlight('- name: "a"', 'yaml')).toBe('<span class="hl-punct">- </span><span class="hl-key">name</span><span class="hl-punct">:</span> <span class="hl-str">&quot;a&quot;</span>');
  });
  it('classes json keys, strings, literals and numbers', () => {
    expect(highlight('{"a": "<x>", "b": false, "c": 2}', 'json')).toBe(
      '{<span class="hl-key">&quot;a&quot;</span>: <span class="hl-str">&quot;&lt;x&gt;&quot;</span>, <span class="hl-key">&quot;b&quot;</span>: <span class="hl-bool">false</span>, <span class="hl-key">&quot;c&quot;</span>: <span class="hl-num">2</span>}',
    );
  });
  it('never lets markup of the file through', () => {
    for (const lang of ['properties', 'yaml', 'ini', 'json', 'plain'] as const) {
      const html = highlight('<img src=x onerror=alert(1)>=<script>\n"<script>": 1', lang);
      expect(html).not.toMatch(/<(img|script)/);
    }
  });
});
