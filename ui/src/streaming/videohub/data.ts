// The channel's data: the user's recorded lives on the media server, his
// clips and the videos of his own video channel, loaded together; a part
// that fails counts as empty and its error is shown above the lists.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { serverRecordings, type ServerRecording, videoReads } from '../api';
import type { Highlight } from '../../generated/streaming.records';
import { channelClips, type Clip, ownChannelId, type PublishedVideo, videoFromRow } from './logic';

export interface ChannelData {
  recordings: ServerRecording[];
  clips: Clip[];
  videos: PublishedVideo[];
  errors: string[];
}

const EMPTY: ChannelData = { recordings: [], clips: [], videos: [], errors: [] };

export async function loadChannelData(userId: string): Promise<ChannelData> {
  // Each part's refusal in the order of the parts, whichever answers first.
  const failures: (string | null)[] = [null, null, null];
  const soft = async <T,>(part: number, p: Promise<T>, empty: T): Promise<T> => {
    try {
      return await p;
    } catch (e) {
      failures[part] = errorText(e) || String(e);
      return empty;
    }
  };
  const ownVideos = async () => {
    const id = ownChannelId(await videoReads.channels(), userId);
    if (id === null) return [];
    return (await videoReads.published(id)).map(videoFromRow);
  };
  const [recordings, clipRows, published] = await Promise.all([
    soft(0, serverRecordings.mine(userId), [] as ServerRecording[]),
    soft(1, videoReads.highlightsByPlayer(userId), [] as Highlight[]),
    soft(2, ownVideos(), [] as PublishedVideo[]),
  ]);
  // The same refusal from two parts is said once.
  const errors = [...new Set(failures.filter((f): f is string => f !== null))];
  return { recordings, clips: channelClips(clipRows), videos: published, errors };
}

/** The data of the signed-in user; `reload` answers once the new data is in.
 *  An answer that arrives after a newer load (or after the account changed)
 *  is dropped. */
export function useChannelData(userId: string | null) {
  const [data, setData] = useState<ChannelData>(EMPTY);
  const [loading, setLoading] = useState(false);
  const generation = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++generation.current;
    if (!userId) {
      setData(EMPTY);
      return;
    }
    setLoading(true);
    const next = await loadChannelData(userId);
    if (mine !== generation.current) return;
    setData(next);
    setLoading(false);
  }, [userId]);
  useEffect(() => {
    void reload();
    return () => {
      generation.current++;
    };
  }, [reload]);
  return { data, loading, reload };
}
