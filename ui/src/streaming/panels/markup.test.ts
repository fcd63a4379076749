import { describe, expect, it } from 'vitest';
import { htmlFromMarkup, markupFromDom, normaliseColour } from './markup';

const dom = (html: string) => {
  const el = document.createElement('div');
  el.innerHTML = html;
  return el;
};

describe('markupFromDom', () => {
  it.each([
    ['plain', 'salut', 'salut'],
    ['bold tag and weight 600', '<b>a</b> <span style="font-weight: 600">b</span> <span style="font-weight: 500">c</span>', '**a** **b** c'],
    ['italic, underline, strike', '<i>i</i><u>u</u><strike>s</strike>', '_i___u__~~s~~'],
    ['colour outermost, italic innermost', '<font color="#F00"><b><i><u>x</u></i></b></font>', '{#ff0000|**___x___**}'],
    ['rgb colour from the style', '<span style="color: rgb(0, 255, 157)">vert</span>', '{#00ff9d|vert}'],
    ['line breaks, trailing ones removed', 'a<br><b>b</b><div>c</div><br><br>', 'a\n**b**\nc'],
    ['an emoticon picture by its code', 'gg <img data-code="gg" src="x">', 'gg :gg:'],
    ['styled text across a break', '<i>a<br>b</i>', '_a_\n_b_'],
  ])('%s', (_name, html, markup) => {
    expect(markupFromDom(dom(html))).toBe(markup);
  });

  it('reads back what it wrote', () => {
    const markup = '{#57b6ff|**bold** and _it_} ~~x~~\n__u__';
    expect(markupFromDom(dom(htmlFromMarkup(markup)))).toBe(markup);
  });

  it.each([
    ['#abc', '#aabbcc'],
    ['#A0A0A0', '#a0a0a0'],
    ['rgb(255, 51, 102)', '#ff3366'],
    ['red', null],
    ['', null],
  ])('colour %s → %s', (v, hex) => expect(normaliseColour(v)).toBe(hex));
});
