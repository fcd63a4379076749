// The video hub's kept state, per signed-in account: the upload jobs (newest
// first, at most thirty) and the local video channels the finished uploads
// are published to.
import { useMemo } from 'react';
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { cancelJob, isActive, MAX_JOBS, retryJob, tickJob, type UploadJob } from './queue';

export const SELF_CHANNEL_ID = 'ch-self';

interface UploadsState {
  jobs: UploadJob[];
  actions: {
    add(job: UploadJob): void;
    /** Runs one tick over every job; answers the jobs that finished or failed in it. */
    tick(rand?: () => number, now?: number): { done: UploadJob[]; failed: UploadJob[] };
    retry(id: string): void;
    cancel(id: string): void;
    remove(id: string): void;
    reset(): void;
  };
}

export const useVideoUploadsStore = keepPerAccount(create<UploadsState>()(
  persist(
    (set, get) => ({
      jobs: [],
      actions: {
        add: (job) => set((s) => ({ jobs: [job, ...s.jobs.filter((j) => j.id !== job.id)].slice(0, MAX_JOBS) })),
        tick: (rand = Math.random, now = Date.now()) => {
          const before = get().jobs;
          const after = before.map((j) => tickJob(j, rand, now));
          const turned = (status: UploadJob['status']) => after.filter((j, i) => j.status === status && before[i].status !== status);
          set({ jobs: after });
          return { done: turned('done'), failed: turned('failed') };
        },
        retry: (id) => set((s) => ({ jobs: s.jobs.map((j) => (j.id === id ? retryJob(j) : j)) })),
        cancel: (id) => set((s) => ({ jobs: s.jobs.map((j) => (j.id === id ? cancelJob(j) : j)) })),
        // Only a finished job leaves the list.
        remove: (id) => set((s) => ({ jobs: s.jobs.filter((j) => j.id !== id || isActive(j)) })),
        reset: () => set({ jobs: [] }),
      },
    }),
    persistedForAccount<UploadsState>('qu3nzo.video-uploads.v1', 1, (s) => ({ jobs: s.jobs })),
  ),
));

export interface ChannelVideo { id: string; title: string; description: string; category: string; visibility: string; durationSec: number; thumbnailUrl: string | null; publishedAt: number; views: number }
export interface LocalChannel {
  id: string;
  ownerPseudo: string;
  handle: string;
  title: string;
  description: string;
  banner: string | null;
  avatar: string | null;
  subscribersCount: number;
  totalViews: number;
  createdAt: number;
  verified: boolean;
  publishedVideos: ChannelVideo[];
}

interface ChannelsState {
  channels: LocalChannel[];
  currentChannelId: string | null;
  seeded: boolean;
  actions: {
    /** Adds a video to a channel once (the user's own channel is made on first use). */
    addVideo(channelId: string, video: ChannelVideo, owner?: string): void;
    setSubscribers(channelId: string, count: number): void;
    select(channelId: string | null): void;
    seed(channels: LocalChannel[]): void;
    reset(): void;
  };
}

export const emptyChannel = (id: string, owner: string, now = Date.now()): LocalChannel => ({
  id,
  ownerPseudo: owner,
  handle: `@${owner.toLowerCase().replace(/[^a-z0-9_]+/g, '') || 'moi'}`,
  title: owner || 'Ma chaîne',
  description: '',
  banner: null,
  avatar: null,
  subscribersCount: 0,
  totalViews: 0,
  createdAt: now,
  verified: false,
  publishedVideos: [],
});

export const useVideoChannelsStore = keepPerAccount(create<ChannelsState>()(
  persist(
    (set) => ({
      channels: [],
      currentChannelId: SELF_CHANNEL_ID,
      seeded: false,
      actions: {
        addVideo: (channelId, video, owner = '') =>
          set((s) => {
            const found = s.channels.find((c) => c.id === channelId);
            if (!found && channelId !== SELF_CHANNEL_ID) return s;
            const channel = found ?? emptyChannel(channelId, owner);
            if (channel.publishedVideos.some((v) => v.id === video.id)) return s;
            const next = { ...channel, publishedVideos: [video, ...channel.publishedVideos], totalViews: channel.totalViews + video.views };
            return { channels: found ? s.channels.map((c) => (c.id === channelId ? next : c)) : [next, ...s.channels] };
          }),
        setSubscribers: (channelId, count) => set((s) => ({ channels: s.channels.map((c) => (c.id === channelId ? { ...c, subscribersCount: Math.max(0, Math.floor(count)) } : c)) })),
        select: (currentChannelId) => set({ currentChannelId }),
        seed: (channels) => set((s) => (s.seeded ? s : { channels: [...s.channels, ...channels.filter((c) => !s.channels.some((x) => x.id === c.id))], seeded: true })),
        reset: () => set({ channels: [], currentChannelId: SELF_CHANNEL_ID, seeded: false }),
      },
    }),
    persistedForAccount<ChannelsState>('qu3nzo.video-channels.v1', 1, (s) => ({ channels: s.channels, currentChannelId: s.currentChannelId, seeded: s.seeded })),
  ),
));

/** The videos of every local channel, channel by channel. */
export function usePublishedVideos(): ChannelVideo[] {
  const channels = useVideoChannelsStore((s) => s.channels);
  return useMemo(() => channels.flatMap((c) => c.publishedVideos), [channels]);
}
