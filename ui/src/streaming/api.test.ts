import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
});

describe('streaming wrappers', () => {
  it("send each command's arguments in the shape it reads, with the session token", async () => {
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble();
    (await import('../shell/stores/auth')).useAuthStore.setState({ token: 't' });
    const { medal, streamModeration, tvChannels, videos } = await import('./api');
    const input = { title: 'Titre', video_url: 'https://media.example/v.webm' };
    // Each with a reply of its command's shape.
    const cases: [() => Promise<unknown>, string, Record<string, unknown>, unknown][] = [
      [() => videos.publishFromRecord(input), 'video_publish_from_record', { token: 't', input }, { channel_id: 1, video_id: 2 }],
      [() => tvChannels.removeItem('11', '12'), 'tv_channel_remove_item', { token: 't', channelId: 11, itemId: 12 }, null],
      [() => tvChannels.fillTopClips('11'), 'tv_channel_fill_top_clips', { token: 't', channelId: 11, limit: null }, 0],
      [() => videos.published(null, 'gaming'), 'videos_list_published', { token: 't', channelId: null, category: 'gaming' }, []],
      [() => medal.clips(5), 'medal_clips_list', { token: 't', limit: 5 }, []],
      [() => streamModeration.respond(42, true), 'stream_mod_respond', { token: 't', streamerId: 42, accept: true }, null],
    ];
    for (const [call, cmd, args, reply] of cases) {
      b.handle(cmd, () => reply);
      await call();
      expect(b.callsOf(cmd).at(-1), cmd).toEqual(args);
    }
    b.handle('medal_link', () => ({ provider: 'medal', external_id: '123', external_username: 'Zed', avatar_url: '', linked_at: '2026-12-19T10:00:00Z' }));
    expect(await medal.link(' 123 ')).toEqual({ provider: 'medal', externalId: '123', externalUsername: 'Zed', avatarUrl: null, linkedAt: '2026-12-19T10:00:00Z' });
    b.handle('medal_clips_list', () => [{ content_id: 'c1', title: 'Ace', direct_url: 'https://cdn.example/c1.mp4', views: 3, likes: 1, length_seconds: 30, created_ts: 1700000000000 }]);
    expect(await medal.clips()).toEqual([{ contentId: 'c1', title: 'Ace', directUrl: 'https://cdn.example/c1.mp4', views: 3, likes: 1, lengthSeconds: 30, createdTs: 1700000000000 }]);
    b.fail('videos_list_published', 'Erreur base de données : x');
    expect(await videos.published()).toEqual([]);
  });
});
