import { describe, expect, it } from 'vitest';
import { liveOrigins, mediaServerAddress, originOf } from './liveAddresses';

describe('live service origins of a build', () => {
  it.each([
    ['the default build', {}, ['ws://rt.qu3nzo.app:3000', 'http://rt.qu3nzo.app:3000', 'https://rt.qu3nzo.app', 'wss://rt.qu3nzo.app'], ['https://rt.qu3nzo.app']],
    [
      'a loopback stand-in',
      { VITE_QZN_SIGNALING_URL: 'ws://127.0.0.1:3000', VITE_QZN_MEDIA_SERVER_URL: 'http://127.0.0.1:3000/' },
      ['ws://127.0.0.1:3000', 'http://127.0.0.1:3000'],
      ['http://127.0.0.1:3000'],
    ],
    ['an address that is no web address', { VITE_QZN_SIGNALING_URL: 'pas une adresse' }, [], []],
  ])('for %s', (_name, env, connect, media) => {
    const origins = liveOrigins(env);
    expect(origins.connect.sort()).toEqual([...connect].sort());
    expect(origins.media).toEqual(media);
    expect(origins.img).toEqual(media);
  });

  it('keeps only plain origins and derives the media server from the signalling host', () => {
    expect(originOf('https://m.test/api/x?y=1')).toBe('https://m.test');
    expect(originOf('javascript:alert(1)')).toBeNull();
    expect(mediaServerAddress('', 'ws://rt.test:3000')).toBe('https://rt.test');
    expect(mediaServerAddress('http://127.0.0.1:3000/', 'ws://rt.test:3000')).toBe('http://127.0.0.1:3000');
  });
});
