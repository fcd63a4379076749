// What the streamer says about the stream (title, description, cover, game)
// and the capture quality; kept across restarts but for the "record" switch,
// which starts off at every launch.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { DEFAULT_CAPTURE } from './quality';

interface StreamMetaFields {
  title: string;
  description: string;
  image: string | null;
  gameSlug: string | null;
  gameLabel: string;
  captureQuality: string;
  record: boolean;
}

export interface StreamMetaState extends StreamMetaFields {
  actions: {
    setTitle(title: string): void;
    setDescription(description: string): void;
    setImage(image: string | null): void;
    setGame(slug: string | null, label?: string | null): void;
    setCaptureQuality(id: string): void;
    setRecord(record: boolean): void;
  };
}

export const STREAM_META_KEY = 'qu3nzo.stream-meta.v1';

export const useStreamMetaStore = create<StreamMetaState>()(
  persist(
    (set) => ({
      title: '',
      description: '',
      image: null,
      gameSlug: null,
      gameLabel: 'Qu3nzo',
      captureQuality: DEFAULT_CAPTURE,
      record: false,
      actions: {
        setTitle: (title) => set({ title }),
        setDescription: (description) => set({ description }),
        setImage: (image) => set({ image }),
        setGame: (slug, label) => set(slug ? { gameSlug: slug, gameLabel: label?.trim() || slug } : { gameSlug: null, gameLabel: 'Qu3nzo' }),
        setCaptureQuality: (captureQuality) => set({ captureQuality }),
        setRecord: (record) => set({ record }),
      },
    }),
    persisted<StreamMetaState, Omit<StreamMetaFields, 'record'>>(STREAM_META_KEY, 0, (s) => ({
      title: s.title,
      description: s.description,
      image: s.image,
      gameSlug: s.gameSlug,
      gameLabel: s.gameLabel,
      captureQuality: s.captureQuality,
    })),
  ),
);
