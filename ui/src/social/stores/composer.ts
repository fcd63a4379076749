// The post composer, open from anywhere: what is being written, its media,
// poll, article, gallery, reach and audience, and a counter of publications
// the lists watch to reload.
import { create } from 'zustand';
import { useSettingsStore } from '../../shell/stores/settings';
import type { LiveStat } from '../posts/model';

export type PostType = 'TEXT' | 'IMAGE' | 'VIDEO' | 'POLL' | 'ARTICLE' | 'GALLERY';
export type TargetScope = 'city' | 'country' | 'world' | 'channel';
export type Visibility = 'public' | 'friends' | 'followers';
export interface LocalMedia { kind: 'image' | 'video'; path: string; ext: string; name: string; preview: string; dataB64?: string }
export interface SnapText { text: string; font: string; color: string; bg: string; xPct: number; yPct: number }
export interface Sticker { id: string; emoji: string; xPct: number; yPct: number; scale: number }
export interface PollDraft { question: string; options: string[]; durationHours: number }
export interface GalleryDraft { id: string; kind: 'image' | 'video' | 'link'; preview: string; path: string; ext: string; name: string; url: string; embedSrc: string | null; title: string; dataB64?: string }

export const MAX_EXTRA_IMAGES = 3;
export const MAX_STICKERS = 12;
export const MAX_GALLERY = 10;
const localId = (prefix: string) => `${prefix}-${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
const DEFAULT_SNAP: SnapText = { text: '', font: 'sans', color: 'white', bg: 'none', xPct: 50, yPct: 50 };
const defaultPoll = (): PollDraft => ({ question: '', options: ['', ''], durationHours: 72 });

interface Draft {
  open: boolean; type: PostType; body: string; targetScope: TargetScope; media: LocalMedia | null; remoteVideo: { url: string; title: string } | null;
  extraImages: string[]; snapText: SnapText; stickers: Sticker[]; poll: PollDraft; liveStat: LiveStat | null; activeChannelId: string | null;
  articleTitle: string; articleCoverUrl: string; gallery: GalleryDraft[]; customCity: string | null; customCountry: string | null; postVisibility: Visibility;
}
const fresh = (): Draft => ({
  open: false, type: 'TEXT', body: '', targetScope: 'city', media: null, remoteVideo: null, extraImages: [], snapText: { ...DEFAULT_SNAP }, stickers: [], poll: defaultPoll(),
  liveStat: null, activeChannelId: null, articleTitle: '', articleCoverUrl: '', gallery: [], customCity: null, customCountry: null, postVisibility: 'public',
});

interface ComposerState extends Draft {
  publishedTick: number;
  actions: {
    openCreator(type?: PostType): void; openForChannel(channelId: string, type?: PostType): void; close(): void;
    setType(t: PostType): void; setBody(html: string): void; setTargetScope(s: TargetScope): void;
    setMedia(m: LocalMedia | null): void; setRemoteVideo(v: { url: string; title: string } | null): void;
    addExtraImage(dataUrl: string): void; removeExtraImage(i: number): void; clearExtraImages(): void;
    setSnapText(p: Partial<SnapText>): void; resetSnapText(): void;
    addSticker(emoji: string): void; updateSticker(id: string, p: Partial<Sticker>): void; removeSticker(id: string): void; clearStickers(): void;
    setPoll(p: PollDraft): void; updatePoll(p: Partial<PollDraft>): void; setLiveStat(s: LiveStat | null): void;
    notifyPublished(): void; reset(): void; setActiveChannelId(id: string | null): void; setCustomLocation(city: string | null, country: string | null): void;
    setPostVisibility(v: Visibility): void; setArticleTitle(t: string): void; setArticleCoverUrl(u: string): void;
    addGalleryItem(item: Omit<GalleryDraft, 'id'>): void; updateGalleryItem(id: string, p: Partial<GalleryDraft>): void; removeGalleryItem(id: string): void; clearGallery(): void;
  };
}

export const useComposerStore = create<ComposerState>()((set, get) => ({
  ...fresh(),
  publishedTick: 0,
  actions: {
    openCreator: (type) => set({ open: true, ...(type ? { type } : {}), postVisibility: useSettingsStore.getState().postDefaultVisibility ?? 'public', ...(get().targetScope === 'channel' ? { targetScope: 'city', activeChannelId: null } : {}) }),
    openForChannel: (channelId, type) => set({ open: true, targetScope: 'channel', activeChannelId: channelId, postVisibility: 'public', ...(type ? { type } : {}) }),
    close: () => set({ open: false }),
    setType: (type) => set({ type }),
    setBody: (body) => set({ body }),
    setTargetScope: (targetScope) => set({ targetScope }),
    setMedia: (media) => set(media ? { media, remoteVideo: null } : { media: null, extraImages: [], snapText: { ...DEFAULT_SNAP } }),
    setRemoteVideo: (remoteVideo) => set({ remoteVideo, media: null, extraImages: [] }),
    addExtraImage: (url) => get().extraImages.length < MAX_EXTRA_IMAGES && set({ extraImages: [...get().extraImages, url] }),
    removeExtraImage: (i) => set({ extraImages: get().extraImages.filter((_, j) => j !== i) }),
    clearExtraImages: () => set({ extraImages: [] }),
    setSnapText: (p) => set({ snapText: { ...get().snapText, ...p } }),
    resetSnapText: () => set({ snapText: { ...DEFAULT_SNAP } }),
    addSticker: (emoji) => get().stickers.length < MAX_STICKERS && set({ stickers: [...get().stickers, { id: localId('st'), emoji, xPct: 50, yPct: 50, scale: 0.12 }] }),
    updateSticker: (id, p) => set({ stickers: get().stickers.map((s) => (s.id === id ? { ...s, ...p } : s)) }),
    removeSticker: (id) => set({ stickers: get().stickers.filter((s) => s.id !== id) }),
    clearStickers: () => set({ stickers: [] }),
    setPoll: (poll) => set({ poll }),
    updatePoll: (p) => set({ poll: { ...(get().poll ?? defaultPoll()), ...p } }),
    setLiveStat: (liveStat) => set({ liveStat }),
    notifyPublished: () => set({ publishedTick: get().publishedTick + 1 }),
    reset: () => set({ ...fresh() }),
    setActiveChannelId: (activeChannelId) => set({ activeChannelId }),
    setCustomLocation: (customCity, customCountry) => set({ customCity, customCountry }),
    setPostVisibility: (postVisibility) => set({ postVisibility }),
    setArticleTitle: (articleTitle) => set({ articleTitle: articleTitle.slice(0, 255) }),
    setArticleCoverUrl: (u) => set({ articleCoverUrl: u.slice(0, 500) }),
    addGalleryItem: (item) => get().gallery.length < MAX_GALLERY && set({ gallery: [...get().gallery, { ...item, id: localId('g') }] }),
    updateGalleryItem: (id, p) => set({ gallery: get().gallery.map((g) => (g.id === id ? { ...g, ...p } : g)) }),
    removeGalleryItem: (id) => {
      const gone = get().gallery.find((g) => g.id === id);
      if (gone?.preview.startsWith('blob:')) URL.revokeObjectURL(gone.preview);
      set({ gallery: get().gallery.filter((g) => g.id !== id) });
    },
    clearGallery: () => {
      for (const g of get().gallery) if (g.preview.startsWith('blob:')) URL.revokeObjectURL(g.preview);
      set({ gallery: [] });
    },
  },
}));

export const openComposer = (type?: PostType) => useComposerStore.getState().actions.openCreator(type);
