// What social's screens use of the areas above it: the groups area serves
// its store (stores/ownGroups.ts), through which a group opens, the streaming
// area the media hub's sections, its published videos and the composer's
// other video sources through the shell's services, each from its index.ts,
// so social never imports them. While an area serves nothing, its links open
// nothing, its videos read as none and its sources fail.
import { service } from '../shell/slots';
import { ownGroups, selectGroup } from './stores/ownGroups';

/** The groups, as the groups area opens them. */
export interface GroupLinks {
  /** Makes group `id` the open group (the caller shows the groups tab). */
  open(id: string): void;
  /** The id of the user's group named `name` (trimmed, in any case), or null. */
  idNamed(name: string): string | null;
}

/** A video published on one of the local channels. */
export interface PublishedVideo { id: string; title: string }
/** A live recorded on the media server. */
export interface RecordingSource { id: string; title: string; game: string | null; durationMs: number }
/** A clip of the linked clip-service account. */
export interface ClipSource { contentId: string; title: string; directUrl: string; views: number; lengthSeconds: number }

/** The media hub, as the streaming area opens and reads it. */
export interface MediaLinks {
  /** Shows `section` (or the sub-section of that name) of the media hub. */
  openSection(section: string): void;
  /** The videos of every local channel (a hook). */
  usePublishedVideos(): readonly PublishedVideo[];
  /** The user's recordings on the media server. */
  recordings(userId: string): Promise<RecordingSource[]>;
  /** The playback address of a recording. */
  recordingUrl(recordingId: string, userId: string): string;
  /** The latest clips of the linked clip-service account. */
  clips(): Promise<ClipSource[]>;
}

declare module '../shell/slots' {
  interface Services {
    mediaLinks: MediaLinks;
  }
}

const NO_VIDEOS: readonly PublishedVideo[] = [];
const unserved = () => Promise.reject(new Error('No area serves the media sources'));
const GROUPS: GroupLinks = {
  open: selectGroup,
  idNamed: (name) => {
    const wanted = name.trim().toLowerCase();
    return ownGroups().find((g) => (g.name ?? '').trim().toLowerCase() === wanted)?.id ?? null;
  },
};
const NO_MEDIA: MediaLinks = { openSection: () => undefined, usePublishedVideos: () => NO_VIDEOS, recordings: unserved, recordingUrl: () => '', clips: unserved };

export const groupLinks = (): GroupLinks => GROUPS;
export const mediaLinks = (): MediaLinks => service('mediaLinks') ?? NO_MEDIA;

/** The videos of every local channel. */
export const usePublishedVideos = () => mediaLinks().usePublishedVideos();
