import { describe, expect, it } from 'vitest';
import { sanitizeChatHtml } from './sanitize';

describe('the chat sanitiser', () => {
  it.each([
    ['<b>gras</b> <i>it</i> <u>s</u>', '<b>gras</b> <i>it</i> <u>s</u>'],
    ['<span style="color: #ff3366; position: fixed">rouge</span>', '<span style="color: #ff3366">rouge</span>'],
    ['<span style="background-color: rgba(255,186,53,0.35)">j</span>', '<span style="background-color: rgba(255,186,53,0.35)">j</span>'],
    ['<font color="#ffba35" face="x">or</font>', '<font color="#ffba35">or</font>'],
    ['a<script>alert(1)</script>b', 'ab'],
    ['<img src="x" onerror="alert(1)">', ''],
    ['<a href="javascript:alert(1)">x</a>', '<a target="_blank" rel="noopener noreferrer nofollow">x</a>'],
    ['<a href="https://ex.org/" onclick="x()">x</a>', '<a href="https://ex.org/" target="_blank" rel="noopener noreferrer nofollow">x</a>'],
    ['<iframe src="https://evil.example/"></iframe>ok', 'ok'],
    ['<img class="qzn-chat-img evil" src="https://ex.org/a.png">', '<img class="qzn-chat-img" src="https://ex.org/a.png">'],
    ['<div class="qzn-chat-img">t</div>', '<div>t</div>'],
    ['<form><input value="x"></form>t', 't'],
  ])('%s', (input, expected) => {
    expect(sanitizeChatHtml(input)).toBe(expected);
  });
});
