import { describe, expect, it, vi } from 'vitest';
import { Compositor, NO_CONTEXT, pictureUrl } from './compositor';

describe('compositor', () => {
  it('refuses to start without a 2D canvas context', () => {
    const spy = vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    expect(() => new Compositor()).toThrow(NO_CONTEXT);
    spy.mockRestore();
  });

  it.each([
    ['a web address as it is', 'https://cdn.test/a.png', 'https://cdn.test/a.png'],
    ['a data address as it is', 'data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['a local file through the client', '/home/zed/Images/brb.png', '/asset/home/zed/Images/brb.png?key='],
  ])('loads %s', (_case, path, url) => expect(pictureUrl(path).startsWith(url)).toBe(true));
});
