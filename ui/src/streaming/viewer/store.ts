// The stream viewer shell's state: which stream is open (another user's, or
// the streamer's own in self view), full screen or as the mini-player, the
// tab shown, the quality asked for and what the streamer's data channel told
// us. Only two choices survive a reload: the mini-player's corner and the
// quality chosen per stream.
import { create } from 'zustand';
import { viewerQuality, type Layer } from '../broadcast/quality';
import type { ManifestScene, Panel } from '../broadcast/session';

export type ShellTab = 'live' | 'sources' | 'chat' | 'party' | 'stats' | 'mod';
export type PipCorner = 'tl' | 'tr' | 'bl' | 'br';
export type ShellStatus = 'connecting' | 'live' | 'ended' | 'error';

export const PIP_CORNER_KEY = 'qu3nzo.stream-shell.pip-corner';
export const QUALITY_KEY_PREFIX = 'qu3nzo.stream-shell.quality.';
const CORNERS: readonly PipCorner[] = ['tl', 'tr', 'bl', 'br'];

export interface StreamMeta {
  streamerName: string;
  title: string;
  description: string;
  image: string | null;
  game: string;
  fps: number;
  quality: string;
  startTime: string | number | null;
  streamerUserId: number | null;
}

export interface AppliedResolution {
  w: number;
  h: number;
  fps: number;
  bitrate_kbps: number;
}

/** What the streamer's party summary carries (null: no party). */
export type PartyInfo = Record<string, unknown> | null;

export const DEFAULT_META: StreamMeta = { streamerName: '—', title: '', description: '', image: null, game: '', fps: 30, quality: '', startTime: null, streamerUserId: null };

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* private mode or full: the choice lasts for this session only */
  }
}

export const storedPipCorner = (): PipCorner => {
  const v = readStorage(PIP_CORNER_KEY);
  return CORNERS.includes(v as PipCorner) ? (v as PipCorner) : 'br';
};
export const storedQuality = (streamId: string): string => readStorage(QUALITY_KEY_PREFIX + streamId) || 'auto';

interface ShellState {
  isOpen: boolean;
  selfView: boolean;
  customStreamId: string | null;
  meta: StreamMeta;
  viewMode: 'full' | 'pip';
  pipCorner: PipCorner;
  activeTab: ShellTab;
  selectedQuality: string;
  selectedSceneId: string | null;
  scenes: ManifestScene[];
  activeSceneId: string | null;
  appliedLayer: Layer | null;
  appliedResolution: AppliedResolution | null;
  broadcastMaxHeight: number;
  viewerCount: number;
  panels: Panel[];
  panelsGridCols: number;
  partyInfo: PartyInfo;
  status: ShellStatus;
  statusText: string | null;
  /** Bumped at each opening, so a late answer of a closed view is dropped. */
  generation: number;
  actions: {
    open(streamId: string, meta?: Partial<StreamMeta>): void;
    openSelfView(streamId: string, meta?: Partial<StreamMeta>): void;
    close(): void;
    enterPip(): void;
    exitPip(): void;
    setPipCorner(corner: PipCorner): void;
    setActiveTab(tab: ShellTab): void;
    setSelectedQuality(id: string): void;
    setSelectedScene(id: string | null): void;
    setMeta(patch: Partial<StreamMeta>): void;
    setStreamInfo(title: string, description: string, image: string | null): void;
    setPanels(panels: Panel[], gridCols: number): void;
    setScenes(scenes: ManifestScene[], activeId: string | null): void;
    setAppliedQuality(layer: Layer, resolution: AppliedResolution | null, captureHeight: number): void;
    setViewerCount(n: number): void;
    setPartyInfo(party: PartyInfo): void;
    setStatus(status: ShellStatus, text?: string | null): void;
  };
}

const fresh = () => ({
  viewMode: 'full' as const,
  activeTab: 'live' as ShellTab,
  selectedSceneId: null,
  scenes: [] as ManifestScene[],
  activeSceneId: null,
  appliedLayer: null,
  appliedResolution: null,
  broadcastMaxHeight: 0,
  viewerCount: 0,
  panels: [] as Panel[],
  panelsGridCols: 2,
  partyInfo: null,
  statusText: null,
});

export const useStreamShellStore = create<ShellState>()((set, get) => {
  const opening = (streamId: string, selfView: boolean, meta: Partial<StreamMeta> = {}) =>
    set({
      ...fresh(),
      isOpen: true,
      selfView,
      customStreamId: streamId,
      meta: { ...DEFAULT_META, ...meta },
      selectedQuality: storedQuality(streamId),
      status: selfView ? 'live' : 'connecting',
      generation: get().generation + 1,
    });
  return {
    isOpen: false,
    selfView: false,
    customStreamId: null,
    meta: DEFAULT_META,
    pipCorner: storedPipCorner(),
    selectedQuality: 'auto',
    status: 'connecting',
    generation: 0,
    ...fresh(),
    actions: {
      open: (streamId, meta) => opening(streamId, false, meta),
      openSelfView: (streamId, meta) => opening(streamId, true, meta),
      close: () => set({ ...fresh(), isOpen: false, selfView: false, customStreamId: null, meta: DEFAULT_META, generation: get().generation + 1 }),
      enterPip: () => set({ viewMode: 'pip' }),
      exitPip: () => set({ viewMode: 'full' }),
      setPipCorner: (pipCorner) => {
        writeStorage(PIP_CORNER_KEY, pipCorner);
        set({ pipCorner });
      },
      setActiveTab: (activeTab) => set({ activeTab }),
      setSelectedQuality: (id) => {
        const streamId = get().customStreamId;
        if (streamId) writeStorage(QUALITY_KEY_PREFIX + streamId, id);
        set({ selectedQuality: id });
      },
      setSelectedScene: (selectedSceneId) => set({ selectedSceneId }),
      setMeta: (patch) => set({ meta: { ...get().meta, ...patch } }),
      setStreamInfo: (title, description, image) => set({ meta: { ...get().meta, title, description, image } }),
      setPanels: (panels, panelsGridCols) => set({ panels, panelsGridCols: [1, 2, 4].includes(panelsGridCols) ? panelsGridCols : 2 }),
      setScenes: (scenes, activeSceneId) => set({ scenes, activeSceneId }),
      setAppliedQuality: (appliedLayer, appliedResolution, captureHeight) =>
        set({ appliedLayer, appliedResolution, broadcastMaxHeight: Math.max(get().broadcastMaxHeight, Number(captureHeight) || 0) }),
      setViewerCount: (n) => set({ viewerCount: Math.max(0, Number(n) || 0) }),
      setPartyInfo: (partyInfo) => set({ partyInfo: partyInfo && typeof partyInfo === 'object' ? partyInfo : null }),
      setStatus: (status, text = null) => set({ status, statusText: text }),
    },
  };
});

/** The shell's actions, for callers outside React (the hub, the studio). */
export const streamShell = () => useStreamShellStore.getState().actions;

/** The layer a quality choice asks the streamer for; "auto" asks nothing. */
export const qualityRequest = (id: string): Layer | null => (id === 'auto' ? null : viewerQuality(id).layer);
