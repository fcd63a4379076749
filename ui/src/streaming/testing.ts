// Replies of the media commands as the back end answers them (every key of
// their records), for the tests.
import type { Highlight, PublishedVideo, TvChannel, TvChannelItem, VideoChannel } from '../generated/streaming.records';

export const highlightRecord = (o: Partial<Highlight> = {}): Highlight => ({
  id: 1, player_id: 7, player_username: 'zoe', player_avatar_url: null, party_id: null, game: null, kind: 'ace', video_url: null, thumbnail_url: null,
  duration_sec: null, score: 0, created_at: '', vod_id: null, t_start_sec: null, t_end_sec: null, approval_status: 'approved', approved_by: null, clip_type: 'auto', ...o,
});

export const videoChannelRecord = (o: Partial<VideoChannel> = {}): VideoChannel => ({
  id: 1, owner_id: 7, owner_username: 'zoe', owner_avatar_url: null, name: '', avatar_url: null, followers_count: 0, created_at: '', ...o,
});

export const publishedVideoRecord = (o: Partial<PublishedVideo> = {}): PublishedVideo => ({
  id: 1, channel_id: 1, channel_name: '', channel_avatar_url: null, title: '', description: null, duration_sec: null, video_url: '', thumbnail_url: null,
  views: 0, likes: 0, category: null, tags: null, published_at: '', ...o,
});

export const tvChannelRecord = (o: Partial<TvChannel> = {}): TvChannel => ({
  id: 1, owner_id: 7, owner_username: 'zoe', owner_avatar_url: null, title: '', description: null, cover_url: null, item_count: 0, total_duration_sec: 0,
  clip_count: 0, created_at: '', ...o,
});

export const tvItemRecord = (o: Partial<TvChannelItem> = {}): TvChannelItem => ({
  id: 1, tv_channel_id: 1, position: 0, source_kind: 'video', source_id: 1, title: '', video_url: '', thumbnail_url: null, duration_sec: 0, created_at: '', ...o,
});

/** A media server on loopback, set as the kit's for the tests: it answers
 *  each request with what `answer` gives and keeps the paths asked. */
export async function loopbackMediaServer(answer: () => { status: number; body: string }) {
  const { createServer } = await import('node:http');
  const { setKitConfig } = await import('../shell/kit/config');
  const paths: string[] = [];
  const server = createServer((req, res) => {
    paths.push(req.url ?? '');
    const { status, body } = answer();
    res.writeHead(status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(body);
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
  const { port } = server.address() as { port: number };
  setKitConfig({ mediaServerUrl: `http://127.0.0.1:${port}/` });
  return {
    paths,
    close: () => {
      setKitConfig(null);
      server.close();
    },
  };
}
