// The Docker screens' stores: the engine and its containers, the image
// library (local images, pulls, launches) and the backups (snapshot and
// volume-job records, kept in local storage). Failures are kept as text in
// `lastError`; a failed refresh empties its list.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { dockerApi, type DockerContainer, type DockerImage, type DockerRunOpts } from './api';
import { hasLocalImage, localId, withSnapshot } from './logic';

export const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface EngineInfo { installed: boolean; version: string | null; serverRunning: boolean }

interface ContainersState {
  info: EngineInfo | null;
  containers: DockerContainer[];
  showAll: boolean;
  infoLoading: boolean;
  containersLoading: boolean;
  lastError: string | null;
  lastSyncedAt: number | null;
  actions: {
    refreshInfo: () => Promise<EngineInfo | null>;
    refreshContainers: () => Promise<void>;
    setShowAll: (all: boolean) => void;
    startContainer: (id: string) => Promise<void>;
    stopContainer: (id: string) => Promise<void>;
    removeContainer: (id: string) => Promise<void>;
    fetchLogs: (id: string, tail?: number) => Promise<string>;
    reset: () => void;
  };
}

const freshContainers = { info: null, containers: [], showAll: false, infoLoading: false, containersLoading: false, lastError: null, lastSyncedAt: null };

export const useDockerContainersStore = create<ContainersState>()((set, get) => {
  // A lifecycle action, then a fresh list; its failure is kept and thrown.
  const act = async (run: () => Promise<unknown>) => {
    try {
      await run();
      set({ lastError: null });
    } catch (e) {
      set({ lastError: errorText(e) });
      throw e;
    } finally {
      await get().actions.refreshContainers();
    }
  };
  return {
    ...freshContainers,
    actions: {
      refreshInfo: async () => {
        set({ infoLoading: true });
        try {
          const info = await dockerApi.info();
          set({ info, infoLoading: false });
          return info;
        } catch (e) {
          set({ info: null, infoLoading: false, lastError: errorText(e) });
          return null;
        }
      },
      refreshContainers: async () => {
        set({ containersLoading: true });
        try {
          const containers = await dockerApi.listContainers(get().showAll);
          set({ containers, containersLoading: false, lastSyncedAt: Date.now() });
        } catch (e) {
          set({ containers: [], containersLoading: false, lastError: errorText(e) });
        }
      },
      setShowAll: (showAll) => set({ showAll }),
      startContainer: (id) => act(() => dockerApi.start(id)),
      stopContainer: (id) => act(() => dockerApi.stop(id)),
      removeContainer: (id) => act(() => dockerApi.remove(id)),
      fetchLogs: (id, tail = 200) => dockerApi.logs(id, tail),
      reset: () => set(freshContainers),
    },
  };
});

export type PullStatus = 'pulling' | 'done' | 'error';

interface LibraryState {
  localImages: DockerImage[];
  activeCategory: string;
  query: string;
  refreshing: boolean;
  pullStatus: Record<string, PullStatus>;
  pullError: Record<string, string>;
  lastError: string | null;
  lastSyncedAt: number | null;
  lastDeployedId: string | null;
  actions: {
    setActiveCategory: (c: string) => void;
    setQuery: (q: string) => void;
    refreshLocalImages: () => Promise<void>;
    pullImage: (image: string) => Promise<void>;
    hasLocal: (image: string) => boolean;
    runContainer: (opts: DockerRunOpts) => Promise<string>;
  };
}

export const useImageLibraryStore = create<LibraryState>()((set, get) => ({
  localImages: [],
  activeCategory: 'all',
  query: '',
  refreshing: false,
  pullStatus: {},
  pullError: {},
  lastError: null,
  lastSyncedAt: null,
  lastDeployedId: null,
  actions: {
    setActiveCategory: (activeCategory) => set({ activeCategory }),
    setQuery: (query) => set({ query }),
    refreshLocalImages: async () => {
      set({ refreshing: true });
      try {
        const localImages = await dockerApi.listImages();
        set({ localImages, refreshing: false, lastSyncedAt: Date.now() });
      } catch (e) {
        set({ localImages: [], refreshing: false, lastError: errorText(e) });
      }
    },
    pullImage: async (image) => {
      set((s) => ({ pullStatus: { ...s.pullStatus, [image]: 'pulling' }, pullError: { ...s.pullError, [image]: '' } }));
      try {
        await dockerApi.pull(image);
        set((s) => ({ pullStatus: { ...s.pullStatus, [image]: 'done' } }));
        await get().actions.refreshLocalImages();
      } catch (e) {
        set((s) => ({ pullStatus: { ...s.pullStatus, [image]: 'error' }, pullError: { ...s.pullError, [image]: errorText(e) }, lastError: errorText(e) }));
      }
    },
    hasLocal: (image) => hasLocalImage(image, get().localImages),
    runContainer: async (opts) => {
      try {
        const id = await dockerApi.run(opts);
        set({ lastDeployedId: id, lastError: null });
        return id;
      } catch (e) {
        set({ lastError: errorText(e) });
        throw e;
      }
    },
  },
}));

export interface Snapshot { id: string; containerName: string; image: string; tag: string; ref: string; createdAt: number }
export type JobSchedule = 'manual' | 'daily' | 'weekly';
export type JobStatus = 'idle' | 'running' | 'ok' | 'error';
export interface VolumeJob {
  id: string; volumeName: string; sourcePath: string; targetPath: string; schedule: JobSchedule; lastRunAt: number | null; lastStatus: JobStatus; lastError: string | null;
}

interface BackupsState {
  snapshots: Snapshot[];
  jobs: VolumeJob[];
  committing: boolean;
  saving: boolean;
  loading: boolean;
  lastError: string | null;
  actions: {
    commitSnapshot: (container: { id: string; name: string }, image: string, tag: string) => Promise<Snapshot>;
    removeSnapshot: (id: string) => void;
    saveImage: (image: string, path: string) => Promise<string>;
    loadImage: (path: string) => Promise<string>;
    inspectVolume: (name: string) => Promise<string>;
    addJob: (job: Pick<VolumeJob, 'volumeName' | 'sourcePath' | 'targetPath' | 'schedule'>) => VolumeJob;
    updateJob: (id: string, patch: Partial<VolumeJob>) => void;
    removeJob: (id: string) => void;
    markJobRun: (id: string, status: JobStatus, error?: string | null) => void;
    reset: () => void;
  };
}

export const useDockerBackupsStore = create<BackupsState>()(
  persist(
    (set, get) => {
      // A step that sets `flag` while it runs and keeps its failure as text.
      const busy = async <T,>(flag: 'committing' | 'saving' | 'loading', run: () => Promise<T>): Promise<T> => {
        set({ [flag]: true } as Partial<BackupsState>);
        try {
          const out = await run();
          set({ [flag]: false, lastError: null } as Partial<BackupsState>);
          return out;
        } catch (e) {
          set({ [flag]: false, lastError: errorText(e) } as Partial<BackupsState>);
          throw e;
        }
      };
      return {
        snapshots: [],
        jobs: [],
        committing: false,
        saving: false,
        loading: false,
        lastError: null,
        actions: {
          commitSnapshot: (container, image, tag) =>
            busy('committing', async () => {
              const t = tag.trim() || 'latest';
              await dockerApi.commit(container.id, image.trim(), t);
              const snap: Snapshot = { id: localId('snap'), containerName: container.name, image: image.trim(), tag: t, ref: `${image.trim()}:${t}`, createdAt: Date.now() };
              set({ snapshots: withSnapshot(get().snapshots, snap) });
              return snap;
            }),
          removeSnapshot: (id) => set({ snapshots: get().snapshots.filter((s) => s.id !== id) }),
          saveImage: (image, path) => busy('saving', () => dockerApi.saveImage(image, path)),
          loadImage: (path) => busy('loading', () => dockerApi.loadImage(path)),
          inspectVolume: async (name) => {
            try {
              return (await dockerApi.volumeInspect(name)).mountpoint;
            } catch (e) {
              set({ lastError: errorText(e) });
              throw e;
            }
          },
          addJob: (job) => {
            const full: VolumeJob = { ...job, id: localId('job'), lastRunAt: null, lastStatus: 'idle', lastError: null };
            set({ jobs: [...get().jobs, full] });
            return full;
          },
          updateJob: (id, patch) => set({ jobs: get().jobs.map((j) => (j.id === id ? { ...j, ...patch, id } : j)) }),
          removeJob: (id) => set({ jobs: get().jobs.filter((j) => j.id !== id) }),
          markJobRun: (id, status, error = null) => set({ jobs: get().jobs.map((j) => (j.id === id ? { ...j, lastRunAt: Date.now(), lastStatus: status, lastError: error } : j)) }),
          reset: () => set({ committing: false, saving: false, loading: false, lastError: null }),
        },
      };
    },
    persisted<BackupsState, Pick<BackupsState, 'snapshots' | 'jobs'>>('qu3nzo.docker.backups', 1, (s) => ({ snapshots: s.snapshots, jobs: s.jobs })),
  ),
);

