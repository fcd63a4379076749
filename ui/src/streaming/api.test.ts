import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
});

describe('streaming wrappers', () => {
  it("send each command's arguments in the shape it reads, with the session token", async () => {
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble();
    (await import('../shell/stores/auth')).useAuthStore.setState({ token: 't' });
    const { streamModeration, tvChannels, videos } = await import('./api');
    const input = { title: 'Titre' };
    const cases: [() => Promise<unknown>, string, Record<string, unknown>][] = [
      [() => videos.publishFromRecord(input), 'video_publish_from_record', { token: 't', input }],
      [() => tvChannels.removeItem('c1', 'i1'), 'tv_channel_remove_item', { token: 't', channelId: 'c1', itemId: 'i1' }],
      [() => tvChannels.fillTopClips('c1'), 'tv_channel_fill_top_clips', { token: 't', channelId: 'c1', limit: null }],
      [() => streamModeration.respond(42, true), 'stream_mod_respond', { token: 't', streamerId: 42, accept: true }],
    ];
    for (const [call, cmd, args] of cases) {
      b.handle(cmd, () => null);
      await call();
      expect(b.callsOf(cmd).at(-1), cmd).toEqual(args);
    }
    b.fail('videos_list_published', 'Erreur base de données : x');
    expect(await videos.published()).toEqual([]);
  });
});
